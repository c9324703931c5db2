/*
 * Turns a picture character's position into an image source and a size in pixels. extractPicture
 * looks for an image signature in the picture's own bytes, then for drawing records there, then in
 * the document's store, and falls back to a placeholder. readPictureStore gathers that store
 * beforehand, keeping only record positions and shape ids, so image bytes are read through
 * PictureSource when a picture is asked for. A deferred picture carries the location of its bytes
 * as text, which writeDeferredSource later resolves against a source with the same streams. A view
 * lasts only until the next one is taken, so values are copied out of it first.
 */
#include "parser/doc/pictures.h"

#include <algorithm>
#include <cstring>

#include "base/base64.h"

namespace quillmere::parser::doc {

std::optional<ImageMagic> findImageMagic(std::string_view b) {
  const auto* u = reinterpret_cast<const unsigned char*>(b.data());
  // Eight bytes must remain at each position, which keeps the comparisons in bounds and means a
  // signature in the last seven bytes is not found.
  for (std::size_t i = 0; i + 8 <= b.size(); ++i) {
    if (u[i] == 0x89 && std::memcmp(u + i + 1, "PNG", 3) == 0) return ImageMagic{"image/png", i};
    if (u[i] == 0xFF && u[i + 1] == 0xD8 && u[i + 2] == 0xFF) return ImageMagic{"image/jpeg", i};
    if (std::memcmp(u + i, "GIF8", 4) == 0) return ImageMagic{"image/gif", i};
  }
  return std::nullopt;
}

std::optional<ByteView> PictureSource::view(std::uint64_t offset, std::size_t len) {
  if (ranges_) {
    auto v = ranges_->view(offset, len);
    if (!v) return std::nullopt;
    return ByteView(*v);
  }
  // The offset is compared at 64 bits before the cast, so a narrower size_t cannot turn a large
  // offset into a valid one.
  if (offset > whole_.size() || !whole_.has(static_cast<std::size_t>(offset), len)) return std::nullopt;
  return whole_.sub(static_cast<std::size_t>(offset), len);
}

std::optional<ByteView> PictureSource::view(PictureStream stream, std::uint64_t offset, std::size_t len) {
  if (stream == PictureStream::Data) return view(offset, len);
  ByteView s = stream == PictureStream::WordDocument ? wordDocument_ : table_;
  if (offset > s.size() || !s.has(static_cast<std::size_t>(offset), len)) return std::nullopt;
  return s.sub(static_cast<std::size_t>(offset), len);
}

std::uint64_t PictureSource::size(PictureStream stream) const {
  if (stream == PictureStream::Data) return size();
  return stream == PictureStream::WordDocument ? wordDocument_.size() : table_.size();
}

namespace {

// The src of a deferred picture: a form no data URI takes, then the mime
// type, the image bytes' offset and length, and the stream they lie in.
constexpr std::string_view kDeferred = "\x01picture ";

// Drawing records (OfficeArt): an 8-byte header, then the body.
constexpr std::uint16_t kDggContainer = 0xF000;
constexpr std::uint16_t kBStoreContainer = 0xF001;
constexpr std::uint16_t kDgContainer = 0xF002;
constexpr std::uint16_t kSpgrContainer = 0xF003;
constexpr std::uint16_t kSpContainer = 0xF004;
constexpr std::uint16_t kFBSE = 0xF007;
constexpr std::uint16_t kFSP = 0xF00A;
constexpr std::uint16_t kFOPT = 0xF00B;
constexpr std::uint16_t kPibProperty = 0x0104;
// Containers nest no deeper than this in any drawing a program writes.
constexpr int kMaxDepth = 16;

struct Record {
  std::uint16_t instance = 0;
  std::uint16_t type = 0;
  std::uint64_t body = 0;  // position of the body
  std::uint64_t end = 0;   // position after it
};

// Reads the record header at `at`, or gives none when the header or the body would pass `limit`.
// Passing the container's end as the limit keeps a child inside its parent. The end is summed in
// 64 bits, so a large 32-bit length cannot wrap.
std::optional<Record> recordAt(PictureSource& src, PictureStream s, std::uint64_t at, std::uint64_t limit) {
  if (at + 8 > limit) return std::nullopt;
  auto h = src.view(s, at, 8);
  if (!h) return std::nullopt;
  Record r;
  r.instance = h->u16(0) >> 4;
  r.type = h->u16(2);
  r.body = at + 8;
  r.end = r.body + h->u32(4);
  if (r.end > limit) return std::nullopt;
  return r;
}

template <class Visit>
void eachRecord(PictureSource& src, PictureStream s, std::uint64_t from, std::uint64_t to, Visit&& visit) {
  std::uint64_t at = from;
  // Each step moves on by at least the 8 header bytes, so the loop ends even on empty records. The
  // first record that does not fit stops the walk, and what follows it is not visited. The record
  // is a copy, so the visitor may take new views.
  while (auto r = recordAt(src, s, at, to)) {
    at = r->end;
    visit(*r);
  }
}

struct ImageBytes {
  std::string_view mime;
  PictureStream stream = PictureStream::Data;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// A blip record holding a PNG or JPEG: the image after its one or two
// 16-byte identifiers and its tag byte. Metafiles and bitmaps are none.
std::optional<ImageBytes> readBlip(PictureSource& src, PictureStream s, std::uint64_t at, std::uint64_t limit) {
  auto r = recordAt(src, s, at, limit);
  if (!r) return std::nullopt;
  std::string_view mime;
  int ids = 0;
  switch (r->type) {
    case 0xF01E:  // PNG
      mime = "image/png";
      ids = r->instance == 0x6E1 ? 2 : 1;
      break;
    case 0xF01D:  // JPEG
    case 0xF02A:  // JPEG in CMYK
      mime = "image/jpeg";
      ids = (r->instance == 0x46B || r->instance == 0x6E3) ? 2 : 1;
      break;
    default:
      return std::nullopt;
  }
  // The instance tells whether one or two identifiers come first. A PNG record at 100 has its body
  // at 108, so its image starts at 125, or at 141 with instance 0x6E1.
  std::uint64_t image = r->body + 16 * ids + 1;
  if (image + 8 > r->end) return std::nullopt;
  auto head = src.view(s, image, 8);
  auto magic = head ? findImageMagic(head->bytes()) : std::nullopt;
  // The signature must stand exactly here and agree with the record type, otherwise the blip
  // counts as unreadable.
  if (!magic || magic->offset != 0 || magic->mime != mime) return std::nullopt;
  return ImageBytes{mime, s, image, r->end - image};
}

// A blip store entry: the blip written inside it, else the one it names in
// the WordDocument stream (the delay stream); a blip record in its place is
// read as it is.
std::optional<ImageBytes> entryImage(PictureSource& src, PictureStream s, std::uint64_t at) {
  auto r = recordAt(src, s, at, src.size(s));
  if (!r) return std::nullopt;
  if (r->type != kFBSE) return readBlip(src, s, at, r->end);
  if (r->body + 36 > r->end) return std::nullopt;
  auto fbse = src.view(s, r->body, 36);
  if (!fbse) return std::nullopt;
  const std::uint32_t size = fbse->u32(20), delay = fbse->u32(28);
  // Byte 33 is the length of a name between the 36 fixed bytes and the blip. With a body at 108
  // and no name, the blip would start at 144; if the record also ends at 144, there is no room for
  // it and the delay offset is used.
  const std::uint64_t inside = r->body + 36 + fbse->u8(33);
  if (inside + 8 <= r->end) return readBlip(src, s, inside, r->end);
  if (delay == 0xFFFFFFFFu || size == 0) return std::nullopt;
  const std::uint64_t wd = src.size(PictureStream::WordDocument);
  return readBlip(src, PictureStream::WordDocument, delay, std::min<std::uint64_t>(wd, std::uint64_t{delay} + size));
}

// The shape's picture index (its pib property), or 0.
std::uint32_t shapePib(PictureSource& src, PictureStream s, const Record& sp) {
  std::uint32_t pib = 0;
  eachRecord(src, s, sp.body, sp.end, [&](const Record& r) {
    if (r.type != kFOPT || pib) return;
    // Each property takes 6 bytes, a 16-bit id and a 32-bit value. The count from the instance is
    // cut to what the body can hold: 5 announced in 18 bytes gives 3.
    const std::uint64_t n = std::min<std::uint64_t>(r.instance, (r.end - r.body) / 6);
    auto props = src.view(s, r.body, static_cast<std::size_t>(6 * n));
    if (!props) return;
    for (std::uint64_t k = 0; k < n; ++k)
      if ((props->u16(6 * k) & 0x3FFF) == kPibProperty) pib = props->u32(6 * k + 2);
  });
  return pib;
}

std::uint32_t shapeId(PictureSource& src, PictureStream s, const Record& sp) {
  std::uint32_t spid = 0;
  eachRecord(src, s, sp.body, sp.end, [&](const Record& r) {
    if (r.type == kFSP && r.body + 4 <= r.end)
      if (auto v = src.view(s, r.body, 4)) spid = v->u32(0);
  });
  return spid;
}

// Walks shape groups recursively and maps shape ids to picture indexes. Shapes without a picture
// are left out, and groups nested beyond kMaxDepth are ignored, which bounds the recursion on
// damaged input.
void collectShapes(PictureSource& src, const Record& c, int depth, PictureStore& out) {
  if (depth > kMaxDepth) return;
  eachRecord(src, PictureStream::Table, c.body, c.end, [&](const Record& r) {
    if (r.type == kSpgrContainer) {
      collectShapes(src, r, depth + 1, out);
    } else if (r.type == kSpContainer) {
      if (std::uint32_t pib = shapePib(src, PictureStream::Table, r)) out.pibBySpid[shapeId(src, PictureStream::Table, r)] = pib;
    }
  });
}

void appendDataUri(std::string& out, std::string_view mime, std::string_view bytes) {
  // Four characters are needed for every three bytes begun, so 10 bytes take 16; the 32 cover the
  // prefix.
  if (out.empty()) out.reserve(32 + (bytes.size() + 2) / 3 * 4);
  out += "data:";
  out += mime;
  out += ";base64,";
  base::base64Append(out, bytes);
}

// The mime type has no spaces, so writeDeferredSource can split the fields at them. Both functions
// must keep the same field order.
std::string deferredSource(const ImageBytes& img) {
  std::string src(kDeferred);
  src += img.mime;
  src += ' ';
  src += std::to_string(img.offset);
  src += ' ';
  src += std::to_string(img.size);
  src += ' ';
  src += static_cast<char>(img.stream);
  return src;
}

}  // namespace

std::uint32_t PictureStore::pibAt(std::uint32_t cp) const {
  // The search relies on anchorCps being strictly ascending, and the index found is also that of
  // the shape id.
  auto it = std::lower_bound(anchorCps.begin(), anchorCps.end(), cp);
  if (it == anchorCps.end() || *it != cp) return 0;
  auto pib = pibBySpid.find(anchorSpids[static_cast<std::size_t>(it - anchorCps.begin())]);
  return pib == pibBySpid.end() ? 0 : pib->second;
}

PictureStore readPictureStore(ByteView table, const Fib& fib) {
  PictureStore out;
  PictureSource src;
  src.setStreams(ByteView(), table);
  const FcLcb dgg = fib.dggInfo;
  if (dgg.lcb >= 8 && table.has(dgg.fc, dgg.lcb)) {
    const std::uint64_t end = std::uint64_t{dgg.fc} + dgg.lcb;
    if (auto top = recordAt(src, PictureStream::Table, dgg.fc, end); top && top->type == kDggContainer) {
      eachRecord(src, PictureStream::Table, top->body, top->end, [&](const Record& r) {
        if (r.type != kBStoreContainer) return;
        // Every record is kept, even one that is no FBSE, because an entry's place in the list is
        // its picture index less one.
        eachRecord(src, PictureStream::Table, r.body, r.end, [&](const Record& e) { out.entries.push_back(e.body - 8); });
      });
      // The drawings follow, each after a byte naming its story: 0 the main one.
      for (std::uint64_t at = top->end; at + 9 <= end;) {
        const std::uint8_t story = table.u8(static_cast<std::size_t>(at));
        auto dg = recordAt(src, PictureStream::Table, at + 1, end);
        // Without a readable drawing its end is unknown, so the next one cannot be located.
        if (!dg || dg->type != kDgContainer) break;
        if (story == 0) collectShapes(src, *dg, 0, out);
        at = dg->end;
      }
    }
  }
  const FcLcb spa = fib.plcSpaMom;
  if (spa.lcb >= 4 + 30 && table.has(spa.fc, spa.lcb)) {
    ByteView plc = table.sub(spa.fc, spa.lcb);
    const std::size_t n = (plc.size() - 4) / 30;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t cp = plc.u32(4 * i);
      if (!out.anchorCps.empty() && cp <= out.anchorCps.back()) continue;  // CPs rise
      out.anchorCps.push_back(cp);
      // The n + 1 CPs come first, then 26 bytes per anchor that begin with the shape id. With n =
      // 2 the ids are at 12 and 38.
      out.anchorSpids.push_back(plc.u32(4 * (n + 1) + 26 * i));
    }
  }
  return out;
}

std::optional<Picture> extractPicture(PictureSource& data, std::int64_t fcPic, bool defer, const PictureStore* store,
                                      std::uint32_t anchorPib) {
  if (fcPic < 0) return std::nullopt;
  const std::uint64_t at = static_cast<std::uint64_t>(fcPic);
  auto header = data.view(at, 68);
  if (!header) return std::nullopt;
  ByteView picf = *header;
  std::int64_t lcb = picf.s32(0);
  std::int64_t cbHeader = picf.u16(4);
  int dxaGoal = picf.s16(28), dyaGoal = picf.s16(30);
  int mx = picf.u16(32), my = picf.u16(34);
  if (mx == 0) mx = 1000;
  if (my == 0) my = 1000;
  // Past this check lcb is greater than cbHeader and so positive, which the unsigned casts below
  // depend on.
  if (cbHeader <= 43 || lcb - cbHeader <= 0) return std::nullopt;
  // The header's view ends here: the next one may reuse its bytes.
  auto whole = data.view(at, static_cast<std::size_t>(lcb));
  if (!whole) return std::nullopt;
  ByteView bytes = whole->from(static_cast<std::size_t>(cbHeader));
  // Sizes in points (twips / 20, scaled), as pixels at 96 dots per inch.
  constexpr double kPx = 96.0 / 72.0;
  Picture pic;
  // The scale is in thousandths. A goal of 1440 twips at 500 is 72 points halved to 36, which
  // makes 48 pixels.
  pic.width = dxaGoal < 1 ? 0 : dxaGoal / 20.0 * mx / 1000.0 * kPx;
  pic.height = dyaGoal < 1 ? 0 : dyaGoal / 20.0 * my / 1000.0 * kPx;
  std::optional<ImageBytes> image;
  if (auto magic = findImageMagic(bytes.bytes())) {
    std::string_view payload = bytes.bytes().substr(magic->offset);
    if (!defer) {
      appendDataUri(pic.src, magic->mime, payload);
      return pic;
    }
    // The signature was found relative to the bytes after the header, so both starts are added to
    // get a position in the Data stream.
    image = ImageBytes{magic->mime, PictureStream::Data, at + static_cast<std::uint64_t>(cbHeader) + magic->offset,
                       payload.size()};
  } else {
    // The shape after the header, and the store entries written with it;
    // else the entry its picture index names in the document's store.
    const std::uint64_t from = at + static_cast<std::uint64_t>(cbHeader), to = at + static_cast<std::uint64_t>(lcb);
    std::uint32_t pib = 0;
    std::vector<std::uint64_t> entries;
    eachRecord(data, PictureStream::Data, from, to, [&](const Record& r) {
      // The first nonzero picture index wins. No signature lies in these bytes, so an entry
      // gathered here can only lead to an image through its delay offset.
      if (r.type == kSpContainer && !pib) pib = shapePib(data, PictureStream::Data, r);
      else if (r.type == kFBSE || (r.type >= 0xF018 && r.type <= 0xF117)) entries.push_back(r.body - 8);
    });
    for (std::uint64_t e : entries)
      if ((image = entryImage(data, PictureStream::Data, e))) break;
    for (std::uint32_t p : {pib, anchorPib}) {
      // Picture indexes count from 1, and 0 means none. The shape's own index is tried before the
      // anchored one.
      if (image || !store || p == 0 || p > store->entries.size()) continue;
      image = entryImage(data, PictureStream::Table, store->entries[p - 1]);
    }
  }
  // Deferring needs a located image; without one the placeholder is written out in full even when
  // `defer` is set.
  if (image && defer) {
    pic.src = deferredSource(*image);
    return pic;
  }
  std::optional<ByteView> payload;
  if (image) payload = data.view(image->stream, image->offset, static_cast<std::size_t>(image->size));
  if (payload) {
    appendDataUri(pic.src, image->mime, payload->bytes());
  } else {
    pic.src = std::string(kPlaceholderPng);
    // A side without a goal size gets 100 or 40 pixels here, where a picture with an image keeps
    // 0.
    pic.width = dxaGoal < 1 ? 100 : dxaGoal / 20.0 * kPx;
    pic.height = dyaGoal < 1 ? 40 : dyaGoal / 20.0 * kPx;
  }
  return pic;
}

bool isDeferredSource(std::string_view src) { return src.substr(0, kDeferred.size()) == kDeferred; }

// Nothing is added to `out` until the bytes have been read, so a false return leaves it unchanged.
// The digits are not checked, so the source must come from deferredSource.
bool writeDeferredSource(std::string& out, std::string_view src, PictureSource& data) {
  if (!isDeferredSource(src)) return false;
  src.remove_prefix(kDeferred.size());
  std::string_view part[4];
  for (auto& p : part) {
    const std::size_t space = src.find(' ');
    p = src.substr(0, space);
    src = space == std::string_view::npos ? std::string_view() : src.substr(space + 1);
  }
  if (part[3].size() != 1) return false;
  std::uint64_t at = 0, len = 0;
  for (char c : part[1]) at = at * 10 + static_cast<std::uint64_t>(c - '0');
  for (char c : part[2]) len = len * 10 + static_cast<std::uint64_t>(c - '0');
  // The bytes were read once while the model was made; the view can only
  // fail again if the container did.
  auto bytes = data.view(static_cast<PictureStream>(part[3][0]), at, static_cast<std::size_t>(len));
  if (!bytes) return false;
  out += '"';
  appendDataUri(out, part[0], bytes->bytes());
  out += '"';
  return true;
}

std::optional<Picture> extractPicture(ByteView data, std::int64_t fcPic) {
  // This source has only the Data stream and no store, so images kept in other streams end as the
  // placeholder.
  PictureSource source(data);
  return extractPicture(source, fcPic);
}

}  // namespace quillmere::parser::doc
