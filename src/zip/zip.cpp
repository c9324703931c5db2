#include "zip/zip.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <unordered_set>

#include "base/files.h"
#include "base/memory.h"

namespace quillmere::zip {

namespace {

// libzip's messages start with a capital ("Not a zip archive"); ours are lower-case.
std::string lowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z' && !(s.size() > 1 && s[1] >= 'A' && s[1] <= 'Z'))
    s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

std::string errorText(zip_error_t* err) { return lowerFirst(zip_error_strerror(err)); }

std::string archiveError(zip_t* za) { return errorText(zip_get_error(za)); }

uint16_t get16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
uint32_t get32(const std::string& b, size_t at) {
  return get16(b, at) | static_cast<uint32_t>(get16(b, at + 2)) << 16;
}

// libzip cannot store a DOS date of zero (it goes through time_t and comes
// back as 1980-11-30), so the fixed zero time and date are written into the
// local and central headers after it has built the archive. Headers are not
// covered by the CRC.
bool zeroDates(std::string& b) {
  if (b.size() < 22) return false;
  size_t eocd = b.size() - 22;  // we write no comment, so the record is last
  if (get32(b, eocd) != 0x06054b50u) return false;
  size_t count = get16(b, eocd + 10);
  size_t at = get32(b, eocd + 16);
  for (size_t i = 0; i < count; ++i) {
    if (at + 46 > b.size() || get32(b, at) != 0x02014b50u) return false;
    size_t local = get32(b, at + 42);
    if (local + 30 > b.size() || get32(b, local) != 0x04034b50u) return false;
    std::memset(&b[at + 12], 0, 4);
    std::memset(&b[local + 10], 0, 4);
    at += 46 + get16(b, at + 28) + get16(b, at + 30) + get16(b, at + 32);
  }
  return true;
}

// Large entries are deflated in fixed slices on several threads: each slice
// is a run of deflate blocks primed with the 32 KiB before it and ended on a
// byte boundary (a sync flush), so the slices joined are one stream. The
// slice size is fixed, so the bytes never depend on the thread count.
constexpr size_t kParallelMin = size_t(4) << 20;
constexpr size_t kSlice = size_t(1) << 20;
constexpr size_t kWindow = 32 * 1024;
// Deflate level: the fast end. On office parts level 1 takes a quarter to a
// fifth of level 6's time; packages come out 5 % (slides) to 40 % (large
// sheets) larger.
constexpr int kLevel = 1;
constexpr time_t kFixedTime = 946684800;  // 2000-01-01

struct Deflated {
  std::string bytes;
  uint32_t crc = 0;
  uint64_t size = 0;
};

// Deflates data that arrives in order, in the fixed slices above: each batch
// of slices is deflated on several threads, with the 32 KiB before each
// slice as its dictionary, so the result never depends on how the data
// arrived or on the thread count.
class SliceDeflater {
 public:
  explicit SliceDeflater(Deflated& out) : out_(out) { out_ = Deflated{}; }

  bool append(std::string_view d) {
    while (!d.empty()) {
      const size_t room = kBatch - (pending_.size() - dict_);
      const size_t k = std::min(room, d.size());
      pending_.append(d.data(), k);
      d.remove_prefix(k);
      // A full batch waits for more data: the last slice of all ends the stream.
      if (pending_.size() - dict_ == kBatch && !d.empty() && !flush(false)) return false;
    }
    return true;
  }
  bool finish() { return flush(true); }

 private:
  static constexpr size_t kBatch = 4 * kSlice;

  // Deflates the pending slices; `last`: they end the data.
  bool flush(bool last) {
    const std::string_view data(pending_);
    const size_t len = data.size() - dict_;
    if (len == 0 && !last) return true;
    const size_t n = std::max<size_t>(1, (len + kSlice - 1) / kSlice);
    std::vector<std::string> parts(n);
    std::vector<uint32_t> crcs(n);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
      std::string scratch;
      z_stream z{};
      if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        failed = true;
        return;
      }
      for (size_t i; (i = next.fetch_add(1)) < n && !failed;) {
        const size_t at = dict_ + i * kSlice, slen = std::min(kSlice, data.size() - at);
        const bool end = last && i + 1 == n;
        deflateReset(&z);
        if (at > 0) {
          const size_t d = std::min(kWindow, at);
          deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(data.data() + at - d), static_cast<uInt>(d));
        }
        // Deflated into one buffer per thread, and only the result kept.
        const size_t bound = deflateBound(&z, static_cast<uLong>(slen)) + 16;
        if (scratch.size() < bound) scratch.resize(bound);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + at));
        z.avail_in = static_cast<uInt>(slen);
        z.next_out = reinterpret_cast<Bytef*>(scratch.data());
        z.avail_out = static_cast<uInt>(scratch.size());
        const int rc = deflate(&z, end ? Z_FINISH : Z_SYNC_FLUSH);
        if ((end && rc != Z_STREAM_END) || (!end && rc != Z_OK) || z.avail_in != 0) {
          failed = true;
          break;
        }
        parts[i].assign(scratch.data(), scratch.size() - z.avail_out);
        crcs[i] = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data() + at), static_cast<uInt>(slen)));
      }
      deflateEnd(&z);
    };
    const size_t threads = std::min<size_t>({n, 4, std::max(1u, std::thread::hardware_concurrency())});
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    if (failed) return false;
    for (size_t i = 0; i < n; ++i) {
      out_.bytes += parts[i];
      const size_t slen = std::min(kSlice, data.size() - (dict_ + i * kSlice));
      out_.crc = out_.size == 0 && i == 0 ? crcs[0]
                                          : static_cast<uint32_t>(crc32_combine(out_.crc, crcs[i], static_cast<z_off_t>(slen)));
      out_.size += slen;
    }
    // Keep the last 32 KiB as the next slice's dictionary.
    const size_t keep = std::min(kWindow, pending_.size());
    pending_.erase(0, pending_.size() - keep);
    dict_ = keep;
    return true;
  }

  Deflated& out_;
  std::string pending_;
  size_t dict_ = 0;  // leading bytes of pending_ that are dictionary only
};

bool deflateSlices(std::string_view data, Deflated& out) {
  SliceDeflater d(out);
  return d.append(data) && d.finish();
}

// Deflates a whole entry with a state that is reset, not made afresh: a new
// state (about 270 KB, faulted in and cleared) costs more than deflating a
// part of a few kilobytes.
bool deflateWhole(z_stream& z, std::string_view data, Deflated& out) {
  if (deflateReset(&z) != Z_OK) return false;
  out.bytes.resize(deflateBound(&z, static_cast<uLong>(data.size())) + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.bytes.data());
  z.avail_out = static_cast<uInt>(out.bytes.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) return false;
  out.bytes.resize(out.bytes.size() - z.avail_out);
  out.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  out.size = data.size();
  return true;
}

// The given entries deflated whole, on up to four threads (each entry's
// bytes depend on it alone, so not on the thread count). An entry that
// fails is left empty.
void deflateEntries(const std::vector<std::pair<std::string, std::string>>& entries, const std::vector<size_t>& which,
                    std::vector<std::unique_ptr<Deflated>>& out) {
  if (which.empty()) return;
  std::atomic<size_t> next{0};
  auto work = [&] {
    z_stream z{};
    if (deflateInit2(&z, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    for (size_t i; (i = next.fetch_add(1)) < which.size();) {
      const size_t k = which[i];
      auto d = std::make_unique<Deflated>();
      if (deflateWhole(z, entries[k].second, *d)) out[k] = std::move(d);
    }
    deflateEnd(&z);
  };
  // Threads only where there is enough to share.
  size_t total = 0;
  for (size_t k : which) total += entries[k].second.size();
  const size_t threads = std::min<size_t>({which.size(), total >= (size_t(1) << 20) ? 4u : 1u,
                                           std::max(1u, std::thread::hardware_concurrency())});
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
}

// A libzip source over bytes already deflated: its stat names the method,
// sizes and CRC, so the archive copies them as they are.
zip_int64_t deflatedSource(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  struct S {
    const Deflated* d;
    size_t pos;
  };
  auto* s = static_cast<S*>(state);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      s->pos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const size_t n = std::min<size_t>(len, s->d->bytes.size() - s->pos);
      std::memcpy(data, s->d->bytes.data() + s->pos, n);
      s->pos += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
      st->size = s->d->size;
      st->comp_size = s->d->bytes.size();
      st->crc = s->d->crc;
      st->comp_method = ZIP_CM_DEFLATE;
      st->encryption_method = ZIP_EM_NONE;
      return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
      std::memset(data, 0, 2 * sizeof(int));
      return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
      delete s;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
    default:
      return -1;
  }
}

zip_source_t* deflatedSourceFor(zip_t* za, const Deflated& d) {
  struct S {
    const Deflated* d;
    size_t pos;
  };
  return zip_source_function(za, deflatedSource, new S{&d, 0});
}

}  // namespace

struct Reader::Handle {
  zip_t* za = nullptr;
  ~Handle() {
    if (za) zip_discard(za);  // read-only: nothing to write back
  }
};

Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

Result<Reader> Reader::open(std::string_view bytes, Limits limits) {
  // libzip takes empty input for an empty archive; it holds no package.
  if (bytes.empty()) return makeError("not a zip archive");
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!src) {
    std::string msg = errorText(&err);
    zip_error_fini(&err);
    return makeError(msg);
  }
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!za) {
    std::string msg = errorText(&err);
    zip_error_fini(&err);
    zip_source_free(src);
    return makeError(msg);
  }
  zip_error_fini(&err);

  Reader r;
  r.h_ = std::make_unique<Handle>();
  r.h_->za = za;
  r.limits_ = limits;
  zip_int64_t n = zip_get_num_entries(za, 0);
  if (n < 0) return makeError(archiveError(za));
  if (static_cast<uint64_t>(n) > limits.maxEntries)
    return makeError("too many entries (more than " + std::to_string(limits.maxEntries) + ")");
  r.entries_.reserve(static_cast<size_t>(n));
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0) return makeError(archiveError(za));
    Entry e;
    e.name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
    e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    e.index = static_cast<uint64_t>(i);
    r.entries_.push_back(std::move(e));
  }
  r.byName_.reserve(r.entries_.size());
  for (size_t i = 0; i < r.entries_.size(); ++i) r.byName_.emplace(r.entries_[i].name, i);  // keeps the first
  return r;
}

const Entry* Reader::find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : &entries_[it->second];
}

Result<std::string> Reader::read(std::string_view name) {
  const Entry* e = find(name);
  if (!e) return makeError("entry not found: " + std::string(name));
  return read(*e);
}

Result<std::string> Reader::read(const Entry& entry) {
  auto tooLarge = [&] {
    return makeError("entry too large: " + entry.name + " (more than " + std::to_string(limits_.maxEntrySize) +
                     " bytes)");
  };
  auto totalTooLarge = [&] {
    return makeError("archive too large (more than " + std::to_string(limits_.maxTotalSize) +
                     " bytes uncompressed)");
  };
  if (entry.size > limits_.maxEntrySize) return tooLarge();
  if (entry.size > limits_.maxTotalSize - std::min(totalRead_, limits_.maxTotalSize)) return totalTooLarge();

  zip_file_t* f = zip_fopen_index(h_->za, entry.index, 0);
  if (!f) return makeError("read " + entry.name + ": " + archiveError(h_->za));

  // The declared size is only a hint: the caps are checked on what inflates.
  uint64_t allowed = std::min(limits_.maxEntrySize, limits_.maxTotalSize - std::min(totalRead_, limits_.maxTotalSize));
  bool entryCapBinds = limits_.maxEntrySize <= allowed;
  std::string out;
  // Deflate expands at most about 1032:1, which bounds a lying size hint.
  uint64_t hint = std::min({entry.size, allowed, entry.compressedSize * 1040 + 1024});
  out.reserve(static_cast<size_t>(hint) + 1);
  base::adviseHugePages(out.data(), out.capacity());
  constexpr size_t kChunk = 64 * 1024;
  size_t have = 0;
  for (;;) {
    // Fill what the hint reserved; once the declared size is in, a one-byte
    // read tells the end from a size that lied, without growing (and
    // clearing) a larger buffer for every entry.
    size_t want = out.capacity() > have + 1 ? out.capacity() - have - 1 : kChunk;
    if (have == entry.size) want = 1;
    out.resize(have + want);
    zip_int64_t got = zip_fread(f, out.data() + have, want);
    if (got < 0) {
      std::string msg = "read " + entry.name + ": " + errorText(zip_file_get_error(f));
      zip_fclose(f);
      return makeError(msg);
    }
    if (got == 0) break;
    have += static_cast<size_t>(got);
    if (have > allowed) {
      zip_fclose(f);
      return entryCapBinds ? tooLarge() : totalTooLarge();
    }
  }
  out.resize(have);
  int rc = zip_fclose(f);
  if (rc != 0) {
    zip_error_t err;
    zip_error_init_with_code(&err, rc);
    std::string msg = "read " + entry.name + ": " + errorText(&err);
    zip_error_fini(&err);
    return makeError(msg);
  }
  totalRead_ += have;
  return out;
}

struct Reader::Stream::State {
  Reader* reader = nullptr;
  const Entry* entry = nullptr;
  zip_file_t* file = nullptr;
  uint64_t allowed = 0, have = 0;
  bool entryCapBinds = true, done = false;
  ~State() {
    if (file) zip_fclose(file);
  }
};

Reader::Stream::Stream(Stream&&) noexcept = default;
Reader::Stream& Reader::Stream::operator=(Stream&&) noexcept = default;
Reader::Stream::~Stream() = default;

Result<Reader::Stream> Reader::stream(const Entry& entry) {
  if (entry.size > limits_.maxEntrySize)
    return makeError("entry too large: " + entry.name + " (more than " + std::to_string(limits_.maxEntrySize) + " bytes)");
  if (entry.size > limits_.maxTotalSize - std::min(totalRead_, limits_.maxTotalSize))
    return makeError("archive too large (more than " + std::to_string(limits_.maxTotalSize) + " bytes uncompressed)");
  zip_file_t* f = zip_fopen_index(h_->za, entry.index, 0);
  if (!f) return makeError("read " + entry.name + ": " + archiveError(h_->za));
  Stream st;
  st.s_ = std::make_unique<Stream::State>();
  auto& s = *st.s_;
  s.reader = this;
  s.entry = &entry;
  s.file = f;
  s.allowed = std::min(limits_.maxEntrySize, limits_.maxTotalSize - std::min(totalRead_, limits_.maxTotalSize));
  s.entryCapBinds = limits_.maxEntrySize <= s.allowed;
  return st;
}

Result<size_t> Reader::Stream::read(char* dst, size_t n) {
  State& s = *s_;
  if (s.done || n == 0) return size_t(0);
  zip_int64_t got = zip_fread(s.file, dst, n);
  if (got < 0) return makeError("read " + s.entry->name + ": " + errorText(zip_file_get_error(s.file)));
  s.have += static_cast<uint64_t>(got);
  s.reader->totalRead_ += static_cast<uint64_t>(got);
  if (s.have > s.allowed) {
    s.done = true;
    const Limits& l = s.reader->limits_;
    return makeError(s.entryCapBinds ? "entry too large: " + s.entry->name + " (more than " +
                                           std::to_string(l.maxEntrySize) + " bytes)"
                                     : "archive too large (more than " + std::to_string(l.maxTotalSize) +
                                           " bytes uncompressed)");
  }
  if (got == 0) {
    s.done = true;
    int rc = zip_fclose(s.file);
    s.file = nullptr;
    if (rc != 0) {
      zip_error_t err;
      zip_error_init_with_code(&err, rc);
      std::string msg = "read " + s.entry->name + ": " + errorText(&err);
      zip_error_fini(&err);
      return makeError(msg);
    }
  }
  return static_cast<size_t>(got);
}

struct Writer::Made : Deflated {};

Status Writer::add(std::string_view name, std::string_view data) { return addOwned(name, std::string(data)); }

Status Writer::addMade(std::string_view name, const std::function<void(const Emit&)>& make) {
  base::tuneAllocator();
  if (name.empty()) return makeError("empty entry name");
  if (names_.count(std::string(name))) return makeError("duplicate entry: " + std::string(name));
  // Data that stays small is kept as it is and deflated on finish() like
  // any other; past the size for slices it is deflated as it comes.
  auto made = std::make_shared<Made>();
  std::optional<SliceDeflater> d;
  std::string head;
  bool ok = true;
  make([&](std::string_view piece) {
    if (d) {
      ok = ok && d->append(piece);
      return;
    }
    head.append(piece);
    if (head.size() >= kParallelMin) {
      d.emplace(*made);
      ok = d->append(head);
      std::string().swap(head);
    }
  });
  if (!d) return addOwned(name, std::move(head));
  if (!ok || !d->finish()) return makeError("deflate " + std::string(name) + " failed");
  if (made->size >= (uint64_t(1) << 32)) return makeError("entry too large: " + std::string(name));
  names_.emplace(name);
  entries_.emplace_back(std::string(name), std::string());
  made_.resize(entries_.size());
  made_.back() = std::move(made);
  return Status::Ok();
}

Status Writer::addOwned(std::string_view name, std::string&& data) {
  base::tuneAllocator();
  if (name.empty()) return makeError("empty entry name");
  if (names_.count(std::string(name))) return makeError("duplicate entry: " + std::string(name));
  names_.emplace(name);
  entries_.emplace_back(std::string(name), std::move(data));
  made_.resize(entries_.size());
  return Status::Ok();
}

Result<std::string> Writer::finish() const {
  // libzip writes nothing at all for an archive without entries; a package
  // is still a valid zip: the end-of-central-directory record alone.
  if (entries_.empty()) return std::string("PK\x05\x06", 4) + std::string(18, '\0');
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* buf = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!buf) {
    std::string msg = errorText(&err);
    zip_error_fini(&err);
    return makeError(msg);
  }
  zip_source_keep(buf);  // the archive frees its reference on close; we read the bytes after
  zip_t* za = zip_open_from_source(buf, ZIP_TRUNCATE, &err);
  if (!za) {
    std::string msg = errorText(&err);
    zip_error_fini(&err);
    zip_source_free(buf);
    zip_source_free(buf);
    return makeError(msg);
  }
  zip_error_fini(&err);

  auto fail = [&](std::string msg) -> Result<std::string> {
    zip_discard(za);
    zip_source_free(buf);
    return makeError(std::move(msg));
  };
  // Every entry deflated beforehand (large ones in slices on several
  // threads, the others whole, several at a time); kept until the archive is
  // closed.
  std::vector<std::unique_ptr<Deflated>> deflated(entries_.size());
  std::vector<size_t> whole;
  for (size_t k = 0; k < entries_.size(); ++k) {
    const size_t n = entries_[k].second.size();
    if ((k < made_.size() && made_[k]) || n == 0 || n >= (uint64_t(1) << 32)) continue;
    if (n < kParallelMin) {
      whole.push_back(k);
      continue;
    }
    deflated[k] = std::make_unique<Deflated>();
    if (!deflateSlices(entries_[k].second, *deflated[k])) deflated[k].reset();
  }
  deflateEntries(entries_, whole, deflated);
  for (size_t k = 0; k < entries_.size(); ++k) {
    const auto& [name, data] = entries_[k];
    const Deflated* pre = k < made_.size() && made_[k] ? made_[k].get() : deflated[k].get();
    zip_source_t* s = pre ? deflatedSourceFor(za, *pre)
                                  : zip_source_buffer(za, data.empty() ? "" : data.data(), data.size(), 0);
    if (!s) return fail("add " + name + ": " + archiveError(za));
    zip_int64_t idx = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(s);
      return fail("add " + name + ": " + archiveError(za));
    }
    auto i = static_cast<zip_uint64_t>(idx);
    // A fixed time stamp, so the same content gives the same bytes; zeroDates
    // then turns it into the zero DOS time and date. Given as a time_t: a DOS
    // time goes through mktime, which reads the time zone file again for
    // every entry.
    if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, kLevel) != 0 ||
        zip_file_set_mtime(za, i, kFixedTime, 0) != 0)
      return fail("add " + name + ": " + archiveError(za));
  }
  if (zip_close(za) != 0) return fail(archiveError(za));

  std::string out;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_source_stat(buf, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(buf) != 0) {
    std::string msg = errorText(zip_source_error(buf));
    zip_source_free(buf);
    return makeError(msg);
  }
  out.resize(static_cast<size_t>(st.size));
  zip_int64_t got = out.empty() ? 0 : zip_source_read(buf, out.data(), out.size());
  zip_source_close(buf);
  if (got != static_cast<zip_int64_t>(out.size())) {
    std::string msg = got < 0 ? errorText(zip_source_error(buf)) : std::string("short read of the written archive");
    zip_source_free(buf);
    return makeError(msg);
  }
  zip_source_free(buf);
  if (!zeroDates(out)) return makeError("unexpected archive layout");
  return out;
}

Status Writer::writeTo(const std::string& path, mode_t mode) const {
  auto bytes = finish();
  if (!bytes) return bytes.takeError();
  return base::atomicReplace(path, *bytes, mode);
}

std::string resolvePartName(std::string_view baseDir, std::string_view target) {
  std::vector<std::string_view> parts;
  auto add = [&](std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
      size_t slash = path.find('/', start);
      if (slash == std::string_view::npos) slash = path.size();
      std::string_view seg = path.substr(start, slash - start);
      if (seg == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!seg.empty() && seg != ".") {
        parts.push_back(seg);
      }
      start = slash + 1;
    }
  };
  if (target.empty() || target[0] != '/') add(baseDir);
  add(target);
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

}  // namespace quillmere::zip
