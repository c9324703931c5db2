/*
 * Turns an OLE2 container held in memory into a list of root entries and reads single streams from
 * it through libgsf. Open parses the container once and records the entries; ReadStream,
 * ViewStream and OpenRanges all start with openChecked, which finds the entry, bounds its size and
 * hands over a GsfInput. They differ in who then holds that input: ReadStream releases it after
 * copying, ViewStream gives it to the caller's `hold`, and OpenRanges puts it in the StreamRanges.
 */
#include "ole/compound.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/ascii.h"

namespace quillmere::ole {

namespace {

// libgsf reports damaged containers through GLib warnings on standard error;
// the caller gets the error as a value instead, so those lines are dropped.
void quietLibgsf() {
  // GLib log handlers are process-wide and each registration adds another one, so they are
  // installed a single time, even when several threads open files at once.
  static std::once_flag once;
  std::call_once(once, [] {
    auto drop = [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {};
    for (const char* domain : {"libgsf:msole", "libgsf"})
      g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE |
                                                            G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG | G_LOG_LEVEL_CRITICAL),
                        drop, nullptr);
  });
}

GsfInfile* asInfile(void* p) { return static_cast<GsfInfile*>(p); }

}  // namespace

Result<CompoundFile> CompoundFile::Open(std::string_view bytes) {
  quietLibgsf();
  // The container's header alone takes 512 bytes, so shorter input, empty included, never reaches
  // libgsf.
  if (bytes.size() < 512) return makeError("not a compound file");
  // FALSE leaves the buffer with the caller: libgsf neither copies nor frees it.
  GsfInput* mem = gsf_input_memory_new(reinterpret_cast<const guint8*>(bytes.data()),
                                       static_cast<gsf_off_t>(bytes.size()), FALSE);
  if (!mem) return makeError("not a compound file");
  GError* err = nullptr;
  GsfInfile* infile = gsf_infile_msole_new(mem, &err);
  g_object_unref(mem);  // the infile keeps its own reference
  if (!infile) {
    std::string msg = err && err->message ? err->message : "not a compound file";
    if (err) g_error_free(err);
    return makeError(base::toLowerAscii(msg));
  }
  if (err) g_error_free(err);

  // From here `cf` owns the infile, and its destructor releases it.
  CompoundFile cf(infile, bytes);
  int n = gsf_infile_num_children(infile);
  for (int i = 0; i < n; ++i) {
    const char* name = gsf_infile_name_by_index(infile, i);
    GsfInput* child = gsf_infile_child_by_index(infile, i);
    Entry e;
    e.name = name ? name : "";
    // A child that cannot be opened is still listed, with size 0, because openChecked uses
    // positions in entries_ as libgsf child indexes. Skipping one would shift all later entries
    // onto the wrong stream.
    if (child) {
      // libgsf gives -1 children for a stream, so a count of 0 still means a storage, just an
      // empty one.
      e.isStorage = GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
      gsf_off_t size = gsf_input_size(child);
      e.size = e.isStorage || size < 0 ? 0 : static_cast<std::uint64_t>(size);
      g_object_unref(child);
    }
    cf.entries_.push_back(std::move(e));
  }
  return cf;
}

CompoundFile::CompoundFile(CompoundFile&& o) noexcept
    : infile_(std::exchange(o.infile_, nullptr)), bytes_(o.bytes_), fileSize_(o.fileSize_),
      entries_(std::move(o.entries_)) {}

// The self-check matters: without it, a self-move would release the infile and then keep the
// dangling pointer.
CompoundFile& CompoundFile::operator=(CompoundFile&& o) noexcept {
  if (this != &o) {
    if (infile_) g_object_unref(asInfile(infile_));
    infile_ = std::exchange(o.infile_, nullptr);
    bytes_ = o.bytes_;
    fileSize_ = o.fileSize_;
    entries_ = std::move(o.entries_);
  }
  return *this;
}

CompoundFile::~CompoundFile() {
  if (infile_) g_object_unref(asInfile(infile_));
}

const Entry* CompoundFile::Find(std::string_view name) const {
  for (const auto& e : entries_)
    if (base::equalsFoldAscii(e.name, name)) return &e;
  return nullptr;
}

// On success the caller owns one reference to the returned input and must release it. When names
// repeat, the first entry wins, as in Find.
Result<void*> CompoundFile::openChecked(std::string_view name) const {
  const std::string label(name);
  int index = -1;
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (base::equalsFoldAscii(entries_[i].name, name)) {
      index = static_cast<int>(i);
      break;
    }
  if (index < 0 || !infile_) return makeError("no stream " + label);
  if (entries_[index].isStorage) return makeError(label + " is a storage");
  GsfInput* child = gsf_infile_child_by_index(asInfile(infile_), index);
  // libgsf itself refuses an entry whose block chain cannot hold its size.
  if (!child) return makeError("stream " + label + ": damaged directory entry");
  gsf_off_t claimed = gsf_input_size(child);
  // Once this passes, callers may cast the size and allocate by it: a 4096-byte file whose
  // directory claims 1 GiB stops here.
  if (claimed < 0 || static_cast<std::uint64_t>(claimed) > fileSize_) {
    g_object_unref(child);
    return makeError("stream " + label + ": size " + std::to_string(claimed) + " exceeds the file size " +
                     std::to_string(fileSize_));
  }
  return static_cast<void*>(child);
}

Result<std::string> CompoundFile::ReadStream(std::string_view name) const {
  auto opened = openChecked(name);
  if (!opened.ok()) return opened.takeError();
  GsfInput* child = static_cast<GsfInput*>(*opened);
  std::string out(static_cast<std::size_t>(gsf_input_size(child)), '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    // Reads go in 64 KiB steps, so a failure is reported at the start of its step: for 150000
    // bytes these are 0, 65536 and 131072.
    std::size_t chunk = std::min<std::size_t>(out.size() - done, 1 << 16);
    if (!gsf_input_read(child, chunk, reinterpret_cast<guint8*>(out.data() + done))) {
      g_object_unref(child);
      return makeError("stream " + std::string(name) + ": read failed at byte " + std::to_string(done));
    }
    done += chunk;
  }
  g_object_unref(child);
  return out;
}

Result<std::string_view> CompoundFile::ViewStream(std::string_view name, std::shared_ptr<void>& hold) const {
  auto opened = openChecked(name);
  if (!opened.ok()) return opened.takeError();
  GsfInput* child = static_cast<GsfInput*>(*opened);
  // `hold` takes the reference before the read, so the returns below need no release of their own.
  hold = std::shared_ptr<void>(child, [](void* p) { g_object_unref(p); });
  std::size_t size = static_cast<std::size_t>(gsf_input_size(child));
  // libgsf answers a zero-byte read with null, which would pass for a failure.
  if (size == 0) return std::string_view();
  const guint8* p = gsf_input_read(child, size, nullptr);
  if (!p) return makeError("stream " + std::string(name) + ": read failed at byte 0");
  return std::string_view(reinterpret_cast<const char*>(p), size);
}

Result<StreamRanges> CompoundFile::OpenRanges(std::string_view name) const {
  auto opened = openChecked(name);
  if (!opened.ok()) return opened.takeError();
  GsfInput* child = static_cast<GsfInput*>(*opened);
  StreamRanges r;
  r.input_ = std::shared_ptr<void>(child, [](void* p) { g_object_unref(p); });
  r.size_ = static_cast<std::uint64_t>(gsf_input_size(child));
  return r;
}

std::optional<std::string_view> StreamRanges::view(std::uint64_t offset, std::size_t len) {
  // Testing the offset first keeps the subtraction from wrapping, and offset + len, which could
  // overflow, is never formed. With size 100, offset 90 and len 20, 20 > 10 gives nothing.
  if (!input_ || offset > size_ || len > size_ - offset) return std::nullopt;
  if (len == 0) return std::string_view();
  GsfInput* in = static_cast<GsfInput*>(input_.get());
  // gsf_input_seek returns TRUE on failure.
  if (gsf_input_seek(in, static_cast<gsf_off_t>(offset), G_SEEK_SET)) return std::nullopt;
  const guint8* p = gsf_input_read(in, len, nullptr);
  if (!p) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(p), len);
}

bool isEncryptedPackage(std::string_view bytes) {
  static constexpr std::string_view kSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};
  // The cheap signature test spares other files the parse; input under 8 bytes simply compares
  // unequal.
  if (bytes.substr(0, kSignature.size()) != kSignature) return false;
  auto cf = CompoundFile::Open(bytes);
  if (!cf.ok()) return false;
  const Entry* e = cf->Find("EncryptedPackage");
  return e && !e->isStorage;
}

}  // namespace quillmere::ole
