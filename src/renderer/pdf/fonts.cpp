/*
 * Loads font files through FreeType and serves them for measuring text, painting through cairo,
 * cutting subsets and reading outlines. FontBook::create fills one slot per family, and a name or
 * character that a slot cannot serve falls back to Song, the one family that must load. Each face
 * opens its bytes twice, one FT_Face for its own queries and one for cairo, so the bytes must
 * outlive both. A mutex for the process guards opening and closing faces, while one in each face
 * guards its measuring FT_Face, its cache of characters beyond the BMP and the subsetter's source.
 */
#include "renderer/pdf/fonts.h"

#include <sys/stat.h>

#include <array>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_CID_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <hb-subset.h>
#include <hb.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/files.h"
#include "embed/embed.h"

namespace quillmere::renderer::pdf {

namespace {

// One FreeType library for the process, never freed: cairo may keep a font
// face (and so its FT_Face) in its caches after a book is gone.
std::mutex& libMutex() {
  static std::mutex mu;
  return mu;
}
// The initialiser runs once, so a failed start of FreeType is remembered as nullptr and openFace
// then returns nullptr for every font.
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// What a cairo font face depends on and does not own itself: its FT_Face and, for disk fonts, a
// share of the bytes that FT_Face reads. For built-in fonts `bytes` is null.
struct CairoHold {
  FT_Face face;
  std::shared_ptr<const std::string> bytes;
};
cairo_user_data_key_t kHoldKey;

// Runs when cairo drops its last reference to the font face, which may be after the Face is gone.
// The FT_Face is closed first and the bytes are let go with the delete, because FreeType reads
// from that memory for as long as the face is open.
void releaseHold(void* p) {
  auto* h = static_cast<CairoHold*>(p);
  {
    std::lock_guard<std::mutex> lock(libMutex());
    FT_Done_Face(h->face);
  }
  delete h;
}

// FreeType does not copy the bytes, so the caller must keep them in place until the face is
// closed. The lock is needed because opening and closing faces changes the library object they all
// share.
FT_Face openFace(std::string_view bytes, long index) {
  FT_Library lib = library();
  if (!lib) return nullptr;
  std::lock_guard<std::mutex> lock(libMutex());
  FT_Face f = nullptr;
  if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()),
                         static_cast<FT_Long>(bytes.size()), index, &f) != 0)
    return nullptr;
  return f;
}

void closeFace(FT_Face f) {
  if (!f) return;
  std::lock_guard<std::mutex> lock(libMutex());
  FT_Done_Face(f);
}

// The face index in a collection whose family name is `family`; 0 when the
// name is empty, -1 when no face carries it.
long pickIndex(std::string_view bytes, std::string_view family) {
  if (family.empty()) return 0;
  FT_Face probe = openFace(bytes, 0);
  if (!probe) return -1;
  long n = probe->num_faces;
  closeFace(probe);
  // The face count is read from face 0, then each face is opened in turn just to compare its name;
  // one that does not open is passed over.
  for (long i = 0; i < n; ++i) {
    FT_Face f = openFace(bytes, i);
    if (!f) continue;
    bool match = f->family_name && family == f->family_name;
    closeFace(f);
    if (match) return i;
  }
  return -1;
}

// 64 MiB, or 67,108,864 bytes; a file of exactly this size is still accepted.
constexpr std::size_t kMaxDiskFont = 64u << 20;

}  // namespace

std::string_view familyName(Family f) {
  // Indexed by the enum's value, so the order must follow Family. A family added without a name
  // here would yield an empty name, not a compile error.
  static constexpr std::array<std::string_view, kFamilyCount> names = {
      "Song", "LiberationSans", "LiberationMono", "Kai", "Hei", "Fang", "TNR"};
  return names[static_cast<int>(f)];
}

Face::~Face() {
  // This gives up only the face's own reference; cairo's FT_Face is closed by releaseHold once
  // cairo has no more use for it. The measuring face is closed here, before the members, and with
  // them `owned_`, are destroyed.
  if (cairo_) cairo_font_face_destroy(cairo_);
  closeFace(measure_);
}

// Builds a plan from the kept glyphs, reads the new numbers from it, executes it, and takes the
// program from the result. The codes come out in the order of `glyphs`, one for each.
Result<Face::Subset> Face::subset(const std::vector<std::uint32_t>& glyphs) const {
  auto fail = [&] { return makeError("subset " + metrics_.postscriptName); };
  hb_face_t* source;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The blob only points at `bytes_`, which lives as long as the Face. Parsing happens once,
    // under the lock, so that threads subsetting the same face share one source.
    if (!subsetSource_) {
      hb_blob_t* blob = hb_blob_create(bytes_.data(), static_cast<unsigned>(bytes_.size()), HB_MEMORY_MODE_READONLY,
                                       nullptr, nullptr);
      hb_face_t* f = hb_face_create(blob, static_cast<unsigned>(index_));
      hb_blob_destroy(blob);
      subsetSource_ = std::shared_ptr<void>(f, [](void* p) { hb_face_destroy(static_cast<hb_face_t*>(p)); });
    }
    // The raw pointer stays valid after the lock is released, since `subsetSource_` is not
    // replaced once it is set.
    source = static_cast<hb_face_t*>(subsetSource_.get());
  }
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) return fail();
  hb_set_t* keep = hb_subset_input_glyph_set(input);
  for (std::uint32_t g : glyphs) hb_set_add(keep, g);
  // Layout tables serve no purpose in a PDF (the glyphs come positioned),
  // and of a CFF face only its outline table is embedded. The glyphs are
  // numbered anew, so that a few glyphs of a large face make a small table.
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char* t : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "DSIG", "kern", "morx", "kerx", "LTSH", "VDMX", "hdmx"})
    hb_set_add(drop, HB_TAG(t[0], t[1], t[2], t[3]));
  if (metrics_.cff)
    for (const char* t : {"VORG", "vhea", "vmtx", "cmap", "post", "name"}) hb_set_add(drop, HB_TAG(t[0], t[1], t[2], t[3]));
  hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(source, input);
  hb_subset_input_destroy(input);
  if (!plan) return fail();
  Subset out;
  out.codes.reserve(glyphs.size());
  // The map belongs to the plan, so the codes must be copied out before the plan is destroyed. The
  // missing glyph stays as number 0: glyphs {5, 900}, if no component glyphs are pulled in, get
  // codes {1, 2}.
  const hb_map_t* renumbered = hb_subset_plan_old_to_new_glyph_mapping(plan);
  for (std::uint32_t g : glyphs) out.codes.push_back(hb_map_get(renumbered, g));
  hb_face_t* cut = hb_subset_plan_execute_or_fail(plan);
  hb_subset_plan_destroy(plan);
  if (!cut) return fail();
  // A glyph the plan did not keep has no new number. The whole subset then fails, as a text object
  // would otherwise carry a meaningless code.
  for (std::uint32_t c : out.codes)
    if (c == HB_MAP_VALUE_INVALID) {
      hb_face_destroy(cut);
      return fail();
    }
  hb_blob_t* blob = metrics_.cff ? hb_face_reference_table(cut, HB_TAG('C', 'F', 'F', ' ')) : hb_face_reference_blob(cut);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  out.program.assign(data ? data : "", data ? length : 0);
  hb_blob_destroy(blob);
  hb_face_destroy(cut);
  // A table that is absent from the cut face comes back as an empty blob, not as an error, and is
  // caught here.
  if (out.program.empty()) return fail();
  if (metrics_.cff) {
    // A CID-keyed table names its glyphs by CID through its charset, and a
    // PDF shows them by CID: read them back from the cut table itself.
    FT_Face f = openFace(out.program, 0);
    if (!f) return fail();
    FT_Bool keyed = 0;
    bool ok = true;
    // For a table that is not CID-keyed this block is skipped and the codes stay the new glyph
    // numbers.
    if (FT_Get_CID_Is_Internally_CID_Keyed(f, &keyed) == 0 && keyed) {
      for (auto& c : out.codes) {
        FT_UInt cid = 0;
        if (FT_Get_CID_From_Glyph_Index(f, c, &cid) != 0) {
          // Leaves the loop instead of returning, so that the face is closed on the failing path
          // too.
          ok = false;
          break;
        }
        c = cid;
      }
    }
    closeFace(f);
    if (!ok) return fail();
  }
  return out;
}

namespace {

// FreeType's outline walk into Face::Outline; quadratic pieces become the
// cubic curves of the same shape.
struct OutlineSink {
  Face::Outline* out;
  // The current point, from which conicTo starts its curve; `open` tells that a contour has begun
  // and still lacks its Close.
  double x = 0, y = 0;
  bool open = false;
  void to(double nx, double ny) {
    out->points.push_back(nx);
    out->points.push_back(ny);
    x = nx;
    y = ny;
  }
};
OutlineSink& sinkOf(void* user) { return *static_cast<OutlineSink*>(user); }
// FreeType reports where a contour starts but not where it ends, so the Close of one contour is
// written when the next begins. The last one is closed by Face::outline.
int moveTo(const FT_Vector* p, void* user) {
  auto& s = sinkOf(user);
  if (s.open) s.out->ops.push_back(Face::Outline::Close);
  s.out->ops.push_back(Face::Outline::Move);
  s.to(p->x, p->y);
  s.open = true;
  return 0;
}
int lineTo(const FT_Vector* p, void* user) {
  auto& s = sinkOf(user);
  s.out->ops.push_back(Face::Outline::Line);
  s.to(p->x, p->y);
  return 0;
}
int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* p, void* user) {
  auto& s = sinkOf(user);
  s.out->ops.push_back(Face::Outline::Cubic);
  s.to(c1->x, c1->y);
  s.to(c2->x, c2->y);
  s.to(p->x, p->y);
  return 0;
}
// Each cubic control point lies two thirds of the way from an end point to the quadratic one. From
// (0,0) by control (30,60) to (60,0), the cubic controls are (20,40) and (40,40).
int conicTo(const FT_Vector* c, const FT_Vector* p, void* user) {
  auto& s = sinkOf(user);
  const double x0 = s.x, y0 = s.y;
  s.out->ops.push_back(Face::Outline::Cubic);
  s.to(x0 + 2.0 / 3 * (c->x - x0), y0 + 2.0 / 3 * (c->y - y0));
  s.to(p->x + 2.0 / 3 * (c->x - p->x), p->y + 2.0 / 3 * (c->y - p->y));
  s.to(p->x, p->y);
  return 0;
}

}  // namespace

Result<Face::Outline> Face::outline(std::uint32_t glyph) const {
  Outline out;
  OutlineSink sink{&out};
  // The two zeros are the shift and delta of the walk, which leave the coordinates as the font has
  // them.
  static const FT_Outline_Funcs funcs = {moveTo, lineTo, conicTo, cubicTo, 0, 0};
  // Held until the walk is over: the loaded outline sits in the face's single glyph slot, and
  // another load on `measure_` would overwrite it.
  std::lock_guard<std::mutex> lock(mu_);
  // Unscaled and unhinted, as the painter's faces are loaded: the shape the
  // font draws, in its own units.
  if (FT_Load_Glyph(measure_, glyph, FT_LOAD_NO_SCALE) != 0 || measure_->glyph->format != FT_GLYPH_FORMAT_OUTLINE ||
      FT_Outline_Decompose(&measure_->glyph->outline, &funcs, &sink) != 0)
    return makeError("outline " + metrics_.postscriptName);
  // A glyph without ink opens no contour, so its outline stays empty and is still a success.
  if (sink.open) out.ops.push_back(Outline::Close);
  return out;
}

// The slow path behind `cached`. Two threads may miss on the same character at once; both work out
// the same entry, so it does not matter whose is kept.
Face::Entry Face::lookup(char32_t cp) const {
  if (cp < 0x10000) {
    // Relaxed order is enough because the word holds the whole answer and no other data is
    // published through it.
    std::uint64_t v = bmp_[cp].load(std::memory_order_relaxed);
    if (v != 0) {
      v -= 1;
      return Entry{static_cast<std::uint32_t>(v >> 32), static_cast<std::int32_t>(v & 0xffffffffu)};
    }
  } else {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = other_.find(cp);
    if (it != other_.end()) return it->second;
  }
  Entry e{0, 0};
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A character the font lacks gets glyph 0 and is cached like any other, with the advance of
    // the missing glyph. If the advance cannot be read, it stays 0.
    e.glyph = FT_Get_Char_Index(measure_, cp);
    FT_Fixed adv = 0;
    if (FT_Get_Advance(measure_, e.glyph, FT_LOAD_NO_SCALE, &adv) == 0) e.units = static_cast<std::int32_t>(adv);
    if (cp >= 0x10000) other_.emplace(cp, e);
  }
  if (cp < 0x10000) {
    // The units pass through an unsigned 32-bit type so that a negative value cannot spill into
    // the glyph's half. Glyph 5 with 600 units is stored as 5 * 2^32 + 601; the added 1 keeps an
    // entry of glyph 0 and no advance apart from "unknown".
    std::uint64_t packed = (static_cast<std::uint64_t>(e.glyph) << 32) | static_cast<std::uint32_t>(e.units);
    bmp_[cp].store(packed + 1, std::memory_order_relaxed);
  }
  return e;
}


// A family with no usable file here is no error: its slot stays empty and FontBook::resolve
// answers with Song.
std::vector<DiskCandidates> defaultDiskCandidates() {
  return {
      {Family::Kai,
       {"/usr/share/fonts/truetype/arphic/ukai.ttc", "/usr/share/fonts/truetype/arphic-ukai/ukai.ttc",
        "/usr/share/fonts/truetype/simkai.ttf", "/Library/Fonts/Kaiti.ttc"}},
      {Family::Hei,
       {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
        "/usr/share/fonts/truetype/simhei.ttf"}},
      {Family::Fang, {"/usr/share/fonts/truetype/simfang.ttf"}},
      {Family::TNR,
       {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf",
        "/usr/share/fonts/truetype/times.ttf"}},
  };
}

// `bytes` must be a view into `*owned` or into memory that lasts for the process, as both FT_Faces
// and the subsetter read from it later. Every failure returns nullptr after closing what was
// opened so far.
std::unique_ptr<Face> Face::load(Family family, std::string_view bytes, std::shared_ptr<const std::string> owned,
                                 std::string_view wantFamily) {
  long index = pickIndex(bytes, wantFamily);
  if (index < 0) return nullptr;
  FT_Face measure = openFace(bytes, index);
  if (!measure) return nullptr;
  // Advances and outlines are asked for in font units, which a face made only of bitmaps does not
  // have.
  if (!FT_IS_SCALABLE(measure)) {
    closeFace(measure);
    return nullptr;
  }
  // Cairo gets an FT_Face of its own, since it changes size and loads glyphs without taking this
  // Face's mutex.
  FT_Face forCairo = openFace(bytes, index);
  if (!forCairo) {
    closeFace(measure);
    return nullptr;
  }
  cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(forCairo, FT_LOAD_NO_HINTING);
  // Cairo does not take ownership of an FT_Face passed to it, so its lifetime is tied to the cairo
  // face as user data. The hold copies `owned` here, before it is moved into the Face below.
  auto* hold = new CairoHold{forCairo, owned};
  if (cairo_font_face_status(cf) != CAIRO_STATUS_SUCCESS ||
      cairo_font_face_set_user_data(cf, &kHoldKey, hold, releaseHold) != CAIRO_STATUS_SUCCESS) {
    // The hold was not attached, so cairo will not release it and it is freed by hand, after the
    // cairo face that refers to its FT_Face.
    cairo_font_face_destroy(cf);
    releaseHold(hold);
    closeFace(measure);
    return nullptr;
  }
  std::unique_ptr<Face> face(new Face());
  face->family_ = family;
  face->faceName_ = measure->family_name ? measure->family_name : "";
  face->owned_ = std::move(owned);
  face->measure_ = measure;
  face->cairo_ = cf;
  face->unitsPerEm_ = measure->units_per_EM > 0 ? measure->units_per_EM : 1000;
  // In ems: an ascender of 880 in a face of 1000 units gives 0.88. A face that reports none keeps
  // the default of 0.8.
  if (measure->ascender > 0) face->ascender_ = measure->ascender / face->unitsPerEm_;
  // The array starts zeroed, which the cache reads as "unknown". It takes 512 KiB for each face
  // (65,536 entries of 8 bytes).
  face->bmp_ = std::make_unique<std::atomic<std::uint64_t>[]>(0x10000);
  face->bytes_ = bytes;
  face->index_ = index;
  Metrics& m = face->metrics_;
  const char* ps = FT_Get_Postscript_Name(measure);
  m.postscriptName = ps && *ps ? ps : "Font";
  FT_ULong cffLength = 0;
  // With no buffer given, FreeType only reports the table's length, which is enough to tell CFF
  // outlines from TrueType ones.
  m.cff = FT_Load_Sfnt_Table(measure, TTAG_CFF, 0, nullptr, &cffLength) == 0 && cffLength > 0;
  m.glyphCount = static_cast<int>(measure->num_glyphs);
  m.unitsPerEm = face->unitsPerEm_;
  m.bbox[0] = static_cast<int>(measure->bbox.xMin);
  m.bbox[1] = static_cast<int>(measure->bbox.yMin);
  m.bbox[2] = static_cast<int>(measure->bbox.xMax);
  m.bbox[3] = static_cast<int>(measure->bbox.yMax);
  m.ascender = measure->ascender;
  m.descender = measure->descender;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(measure, FT_SFNT_OS2));
  // The OS/2 table has a cap height only from version 2 on; without a usable one the ascender
  // stands in.
  m.capHeight = os2 && os2->version >= 2 && os2->sCapHeight > 0 ? os2->sCapHeight : measure->ascender;
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(measure, FT_SFNT_POST)))
    m.italicAngle = static_cast<double>(post->italicAngle) / 65536.0;
  m.fixedPitch = FT_IS_FIXED_WIDTH(measure);
  return face;
}

Result<std::unique_ptr<FontBook>> FontBook::create(const std::vector<DiskCandidates>& disk) {
  std::unique_ptr<FontBook> book(new FontBook());
  struct Builtin {
    Family family;
    std::string_view key;
    std::string_view faceFamily;
  };
  // The serif CJK collection holds Japanese, Korean, Simplified and
  // Traditional faces; the Simplified one is chosen by its name.
  const Builtin builtins[] = {
      {Family::Song, embed::kFontSerifCjk, "Noto Serif CJK SC"},
      {Family::LiberationSans, embed::kFontSans, ""},
      {Family::LiberationMono, embed::kFontMono, ""},
  };
  for (const auto& b : builtins) {
    auto entry = embed::find(b.key);
    // A built-in that is missing or does not load leaves its slot empty; only Song is checked for
    // afterwards.
    if (!entry) continue;
    book->faces_[static_cast<int>(b.family)] = Face::load(b.family, entry->data, nullptr, b.faceFamily);
  }
  if (!book->song()) return makeError("font Song not available");
  for (const auto& c : disk) {
    if (c.family == Family::Song || c.family == Family::LiberationSans || c.family == Family::LiberationMono)
      continue;
    auto& slot = book->faces_[static_cast<int>(c.family)];
    // When the list names a family twice, the later entry is tried only if the earlier one gave no
    // face.
    if (slot) continue;
    for (const auto& path : c.paths) {
      // Checked before reading, so that folders, empty files and files over the limit are never
      // pulled into memory.
      struct stat st {};
      if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
          static_cast<std::size_t>(st.st_size) > kMaxDiskFont)
        continue;
      auto bytes = base::readFile(path);
      if (!bytes.ok()) continue;
      auto owned = std::make_shared<const std::string>(std::move(bytes).value());
      // The view points into the string held by `owned`, whose address stays the same however
      // often the pointer is copied.
      slot = Face::load(c.family, *owned, owned, "");
      if (slot) break;
    }
  }
  // The faces point back at the book without owning it. The book's address does not change when
  // `shared` moves it into a shared_ptr.
  for (auto& f : book->faces_)
    if (f) f->book_ = book.get();
  return book;
}

namespace {
std::mutex& sharedMutex() {
  static std::mutex mu;
  return mu;
}
std::shared_ptr<const FontBook>& sharedBook() {
  static auto* book = new std::shared_ptr<const FontBook>();  // never destroyed: exports may run at exit
  return *book;
}
}  // namespace

Result<std::shared_ptr<const FontBook>> FontBook::shared() {
  // Held while the book is built, so that callers arriving together wait and get the same one. A
  // failed build stores nothing, and the next call tries again.
  std::lock_guard<std::mutex> lock(sharedMutex());
  auto& book = sharedBook();
  if (!book) {
    auto made = create(defaultDiskCandidates());
    if (!made.ok()) return made.takeError();
    book = std::shared_ptr<const FontBook>(std::move(made).value());
  }
  return book;
}

void FontBook::renew(const FontBook* failed) {
  std::lock_guard<std::mutex> lock(sharedMutex());
  // `failed` is only compared, not read through. Resetting drops the process's share alone, so
  // exports still holding the old book can go on using it.
  if (sharedBook().get() == failed) sharedBook().reset();
}

FontBook::~FontBook() = default;

// Names must match exactly, case included: "Times" gives TNR, while "times", an empty name or an
// unknown one gives Song.
Family FontBook::familyOf(std::string_view n) {
  auto any = [&](std::initializer_list<std::string_view> names) {
    for (auto x : names)
      if (x == n) return true;
    return false;
  };
  if (any({"TNR", "Arial", "Times", "Calibri", "Times New Roman"})) return Family::TNR;
  if (any({"楷", "楷体", "KaiTi", "STXinwei", "STXingkai", "华文新魏", "华文行楷"})) return Family::Kai;
  if (any({"黑", "黑体", "SimHei", "微软雅黑", "Microsoft YaHei"})) return Family::Hei;
  if (any({"仿", "仿宋", "FangSong"})) return Family::Fang;
  if (any({"mono", "monospace", "等宽", "Courier", "Consolas"})) return Family::LiberationMono;
  return Family::Song;
}

const Face* FontBook::resolve(std::string_view fontName) const {
  const Face* f = face(familyOf(fontName));
  // Not null for a book made by `create`, which fails without Song.
  return f ? f : song();
}

const Face* FontBook::faceFor(const Face* primary, char32_t cp) const {
  if (!primary) primary = song();
  if (primary->hasGlyph(cp) || primary == song()) return primary;
  // When Song lacks the character too, `primary` is returned without the glyph, so a caller that
  // draws must still ask hasGlyph.
  return song()->hasGlyph(cp) ? song() : primary;
}

namespace {

// A mathematical letter or digit (bold, italic, script, double-struck, ...:
// U+1D400-U+1D7FF) as its plain letter, by its compatibility mapping; any
// other character as it is.
char32_t plainLetter(char32_t cp) {
  // For example, U+1D400, the bold capital A, becomes a plain "A".
  if (cp < 0x1D400 || cp > 0x1D7FF) return cp;
  UErrorCode err = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(err);
  if (U_FAILURE(err)) return cp;
  icu::UnicodeString plain = nfkc->normalize(icu::UnicodeString(static_cast<UChar32>(cp)), err);
  // The caller replaces one character by one, so a mapping to several is refused.
  if (U_FAILURE(err) || plain.countChar32() != 1) return cp;
  return static_cast<char32_t>(plain.char32At(0));
}

}  // namespace

const Face* FontBook::drawable(const Face* primary, char32_t& cp) const {
  const Face* f = faceFor(primary, cp);
  if (f->hasGlyph(cp)) return f;
  if (const char32_t plain = plainLetter(cp); plain != cp) {
    const Face* pf = faceFor(primary, plain);
    if (pf->hasGlyph(plain)) {
      cp = plain;
      return pf;
    }
  }
  const auto c = static_cast<UChar32>(cp);
  // A zero width joiner (U+200D), for instance, is dropped here, while an em space (U+2003) goes
  // on to become a plain space below.
  if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
    cp = 0;
    return f;
  }
  cp = u_isUWhiteSpace(c) ? U' ' : kMissing;
  return faceFor(primary, cp);
}

// If `primary` has Latin letters only, "A中B" comes out as "A" in primary, "中" in Song and "B" in
// primary. The pieces view a local string, so `out` must copy whatever it wants to keep after it
// returns.
void FontBook::segment(const Face* primary, std::u32string_view text,
                       const std::function<void(const Face*, std::u32string_view)>& out) const {
  std::u32string drawn;
  std::vector<const Face*> faces;
  drawn.reserve(text.size());
  faces.reserve(text.size());
  for (char32_t cp : text) {
    const Face* f = drawable(primary, cp);
    // A dropped character leaves no gap: its neighbours end up side by side and share one piece
    // when their face is the same.
    if (!cp) continue;
    drawn.push_back(cp);
    faces.push_back(f);
  }
  std::u32string_view view(drawn);
  std::size_t start = 0;
  // Runs one step past the last character to hand over the final piece; the size test comes first
  // so that `faces` is not read out of range. With nothing to draw, `out` is not called.
  for (std::size_t i = 1; i <= view.size(); ++i) {
    if (i == view.size() || faces[i] != faces[start]) {
      out(faces[start], view.substr(start, i - start));
      start = i;
    }
  }
}

}  // namespace quillmere::renderer::pdf
