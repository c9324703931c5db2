/*
 * Turns a recording into the bytes of a PDF file, producing the objects, content streams, font
 * programs and pictures itself and leaving only compression to zlib. A first walk over the pages
 * gathers the glyphs, pictures and outlined shapes they show; the faces are then cut down, and
 * only after that are pages drawn, because a content stream spells text in the codes the cut
 * assigned. The tables filled by those first steps are only read during drawing, which lets
 * several threads draw pages at once. Objects are appended to one string while their byte
 * positions are noted for the cross-reference table at the end. A step that fails ends the
 * attempt, and the recording goes to WritePdf instead.
 */
#include "renderer/pdf/direct.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "base/utf8.h"

namespace quillmere::renderer::pdf {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// Lies above the last Unicode code point, so it cannot be mistaken for a character.
constexpr std::uint32_t kUnused = 0xFFFFFFFFu;
// Content streams are most of the file and are deflated fast; font programs
// and pictures are small or rare and get the usual level.
constexpr int kContentLevel = 1;
constexpr int kResourceLevel = Z_DEFAULT_COMPRESSION;

// Fixed point with at most three decimals: what PDF readers parse, and a
// thousandth of a point is far below anything a page shows.
void putNum(std::string& out, double v) {
  // A NaN or infinity would put letters into the file, so it becomes 0; the clamp keeps the
  // product with 1000 well inside a long long.
  if (!std::isfinite(v)) v = 0;
  v = std::clamp(v, -1e9, 1e9);
  // Rounding comes before the sign test, so -0.0004 gives 0 and prints as "0", not "-0". 12.5
  // gives 12500, hence whole 12 and frac 500.
  long long m = std::llround(v * 1000);
  if (m < 0) {
    out.push_back('-');
    m = -m;
  }
  long long whole = m / 1000;
  const int frac = static_cast<int>(m % 1000);
  char buf[24];
  char* end = buf + sizeof buf;
  char* p = end;
  // Digits are produced from the last to the first, filling the buffer backwards; do-while so that
  // 0 still prints one digit.
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  out.append(p, end);
  if (frac != 0) {
    char f[4] = {'.', static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                 static_cast<char>('0' + frac % 10)};
    // Trailing zeros are dropped: 500 leaves ".5". The loop stops before the point because frac is
    // not 0 here.
    int n = 4;
    while (f[n - 1] == '0') --n;
    out.append(f, n);
  }
}

void putInt(std::string& out, long long v) { out += std::to_string(v); }

// A small factor (the scale from font units to the em) with the digits
// three decimals would lose.
void putFine(std::string& out, double v) {
  char buf[32];
  // 1/2048 would come out of putNum as 0. Here it keeps ten decimals, and the trimming below turns
  // 1/1000 from "0.0010000000" into "0.001".
  int n = std::snprintf(buf, sizeof buf, "%.10f", std::isfinite(v) ? v : 0.0);
  while (n > 1 && buf[n - 1] == '0') --n;
  if (n > 1 && buf[n - 1] == '.') --n;
  out.append(buf, n);
}

void putHex4(std::string& out, std::uint32_t v) {
  // Only the low 16 bits are written, so callers split larger code points into surrogates first.
  const char c[4] = {kHex[(v >> 12) & 15], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15], kHex[v & 15]};
  out.append(c, 4);
}

void putColor(std::string& out, Color c) {
  putNum(out, c.r / 255.0);
  out.push_back(' ');
  putNum(out, c.g / 255.0);
  out.push_back(' ');
  putNum(out, c.b / 255.0);
}

// A PDF name: bytes outside the printable range and delimiters as #XX.
void putName(std::string& out, std::string_view name) {
  out.push_back('/');
  for (unsigned char c : name) {
    if (c < '!' || c > '~' || std::string_view("()<>[]{}/%#").find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back('#');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

// A text string: plain ASCII as a literal, anything else as UTF-16BE.
void putText(std::string& out, std::string_view utf8) {
  const std::string clean = base::sanitizeUtf8(utf8);
  // Bytes of multi-byte characters fail this test whether char is signed or not. Control
  // characters such as a line break fail it too and take the UTF-16 route.
  const bool ascii = std::all_of(clean.begin(), clean.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (ascii) {
    out.push_back('(');
    for (char c : clean) {
      if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back(')');
    return;
  }
  out += "<FEFF";
  std::size_t pos = 0;
  while (pos < clean.size()) {
    char32_t cp = base::decodeUtf8At(clean, pos);
    if (cp >= 0x10000) {
      // Surrogate pair: U+1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and whose
      // lower ten bits 0x200 give DE00.
      cp -= 0x10000;
      putHex4(out, 0xD800 + (cp >> 10));
      putHex4(out, 0xDC00 + (cp & 0x3FF));
    } else {
      putHex4(out, cp);
    }
  }
  out.push_back('>');
}

bool deflateInto(z_stream& z, std::string_view in, std::string& out) {
  // Resetting reuses the memory zlib allotted at deflateInit, so one stream serves many inputs one
  // after another.
  if (deflateReset(&z) != Z_OK) return false;
  // With room for the worst case, a single Z_FINISH call can take the whole input; anything but
  // Z_STREAM_END is therefore a failure. The string is cut to the bytes really written afterwards.
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())) + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) return false;
  out.resize(out.size() - z.avail_out);
  return true;
}

// Owns one zlib stream for its lifetime. A failed deflateInit is not reported at once: it leaves
// `ready` false, makes every run return false and keeps the destructor from ending a stream that
// never began.
struct Deflater {
  z_stream z{};
  bool ready;
  explicit Deflater(int level) : ready(deflateInit(&z, level) == Z_OK) {}
  ~Deflater() {
    if (ready) deflateEnd(&z);
  }
  bool run(std::string_view in, std::string& out) { return ready && deflateInto(z, in, out); }
};

// One face as the file uses it.
struct FontUse {
  const Face* face = nullptr;
  std::vector<std::uint32_t> firstChar;  // per glyph: the first character shown by it, or kUnused
  // cutFonts sorts this list, and from then on the codes returned by the cut match it by position.
  std::vector<std::uint32_t> glyphs;     // in the order first met
  // Empty until cutFonts has run; glyphs that were not kept map to 0.
  std::vector<std::uint16_t> codeOf;     // per glyph: its code in the content streams
};

// A glyph painted as a filled shape (faux bold's second pass), drawn from
// one form per glyph in font units; nothing in it is text.
struct Shape {
  std::string path;  // the form's content, filled
  // Least x, least y, greatest x, greatest y, in font units with y upwards.
  double bbox[4] = {0, 0, 0, 0};
  double unitsPerEm = 1000;
};
// Marks a glyph that was looked up but has nothing to paint, such as a space.
constexpr std::size_t kNoInk = SIZE_MAX;

// The number of components of a baseline or progressive JPEG, 0 when its
// frame header is not found.
int jpegComponents(std::string_view j) {
  // Skips the two-byte start marker, then steps from segment to segment.
  std::size_t i = 2;
  while (i + 4 <= j.size()) {
    if (static_cast<unsigned char>(j[i]) != 0xFF) return 0;
    const unsigned m = static_cast<unsigned char>(j[i + 1]);
    // Extra 0xFF bytes may pad the space before a marker; move one byte and look again.
    if (m == 0xFF) {
      ++i;
      continue;
    }
    // These markers stand alone and have no length field to jump by.
    if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) {
      i += 2;
      continue;
    }
    const std::size_t len = (static_cast<unsigned char>(j[i + 2]) << 8) | static_cast<unsigned char>(j[i + 3]);
    // The excluded three values in this range are tables or reserved, not frame headers.
    const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    // After marker and length (4 bytes) come precision (1), height (2) and width (2), which puts
    // the component count at offset 9.
    if (frame) return i + 9 < j.size() ? static_cast<unsigned char>(j[i + 9]) : 0;
    // The length counts its own two bytes but not the marker, so less than 2 is malformed. A
    // segment at 2 with length 16 puts the next marker at 20.
    if (len < 2) return 0;
    i += 2 + len;
  }
  return 0;
}

// Builds one file from one recording. It keeps references to both arguments, which must outlive
// it, and its tables grow without being reset, so each writer is for a single call of write.
class DirectWriter {
 public:
  DirectWriter(const Recording& rec, const PdfInfo& info) : rec_(rec), info_(info) {}

  // false: the recording needs cairo's writer (a face that cannot be cut
  // down or shown by 16-bit codes, a glyph whose outline cannot be read).
  bool write(std::string& out) {
    // The order matters: object numbers depend on how many fonts, pictures and shapes collect
    // found, and drawing needs the codes from cutFonts.
    if (!collect()) return false;
    if (!cutFonts()) return false;
    const std::size_t pages = std::max<std::size_t>(1, rec_.pages().size());
    // 1 catalog, 2 page tree, 3 information, 4 the resources every page
    // shares, then a page and its content per page, then fonts and pictures.
    int next = 5 + static_cast<int>(2 * pages);
    // A mask number of 0 means no mask; object 0 is reserved in every PDF, so it can never be a
    // real one.
    std::vector<int> fontIds(fonts_.size()), imageIds(images_.size()), maskIds(images_.size(), 0);
    // Five consecutive objects per font: the font, its descendant, the descriptor, the program and
    // the map to Unicode. With two pages, one font and one opaque picture, the font takes 9 to 13,
    // the picture 14, and shapes start at 15.
    for (auto& id : fontIds) {
      id = next;
      next += 5;
    }
    for (std::size_t i = 0; i < images_.size(); ++i) {
      imageIds[i] = next++;
      // Must agree with what writeImage does, because a number handed out but never written would
      // leave offset 0 in the cross-reference table.
      if (needsMask(*images_[i])) maskIds[i] = next++;
    }
    const int firstShape = next;
    next += static_cast<int>(shapes_.size());
    // Indexed by object number. `next` is now one past the last number, which is also the size the
    // trailer states.
    offsets_.assign(next, 0);
    out_.clear();
    // The bytes above 127 in the second line tell tools that the file is binary, so it is not
    // handled as text.
    out_ += "%PDF-1.5\n%\xB5\xED\xAE\xFB\n";

    std::vector<std::string> contents;
    // Streams refer to resources by names built from table indexes, not by object numbers, so they
    // can be made before any object is written.
    if (!pageContents(contents)) return false;

    open(1);
    out_ += "<< /Type /Catalog /Pages 2 0 R >>\n";
    close();
    open(2);
    out_ += "<< /Type /Pages /Kids [";
    for (std::size_t p = 0; p < pages; ++p) {
      // Page p is object 5 + 2p and its content stream is the next number; the page loop below
      // uses the same formula.
      putInt(out_, 5 + 2 * static_cast<long long>(p));
      out_ += " 0 R ";
    }
    out_ += "] /Count ";
    putInt(out_, static_cast<long long>(pages));
    out_ += " >>\n";
    close();
    writeInfo();
    open(4);
    // The names /F, /Im and /G plus an index must match those the draw methods write. One shared
    // dictionary suffices because indexes are the same on all pages.
    out_ += "<< /Font <<";
    for (std::size_t f = 0; f < fonts_.size(); ++f) {
      out_ += " /F";
      putInt(out_, static_cast<long long>(f));
      out_.push_back(' ');
      putInt(out_, fontIds[f]);
      out_ += " 0 R";
    }
    out_ += " >> /XObject <<";
    for (std::size_t i = 0; i < images_.size(); ++i) {
      out_ += " /Im";
      putInt(out_, static_cast<long long>(i));
      out_.push_back(' ');
      putInt(out_, imageIds[i]);
      out_ += " 0 R";
    }
    for (std::size_t k = 0; k < shapes_.size(); ++k) {
      out_ += " /G";
      putInt(out_, static_cast<long long>(k));
      out_.push_back(' ');
      putInt(out_, firstShape + static_cast<long long>(k));
      out_ += " 0 R";
    }
    out_ += " >> >>\n";
    close();
    for (std::size_t p = 0; p < pages; ++p) {
      const int id = 5 + 2 * static_cast<int>(p);
      open(id);
      out_ += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ";
      putNum(out_, info_.pageWidth);
      out_.push_back(' ');
      putNum(out_, info_.pageHeight);
      out_ += "] /Resources 4 0 R /Contents ";
      putInt(out_, id + 1);
      out_ += " 0 R >>\n";
      close();
      stream(id + 1, "/Filter /FlateDecode", contents[p]);
    }
    // One stream at the resource level serves fonts, pictures and shapes in turn, all on the
    // calling thread.
    Deflater z(kResourceLevel);
    for (std::size_t f = 0; f < fonts_.size(); ++f)
      if (!writeFont(f, fontIds[f], z)) return false;
    for (std::size_t i = 0; i < images_.size(); ++i)
      if (!writeImage(*images_[i], imageIds[i], maskIds[i], z)) return false;
    for (std::size_t k = 0; k < shapes_.size(); ++k)
      if (!writeShape(shapes_[k], firstShape + static_cast<int>(k), z)) return false;
    writeTrailer(next);
    // The caller's string changes only here, so a false return leaves it as it was.
    out.swap(out_);
    return true;
  }

 private:
  // Finds or adds the entry of a face, trying the one used last first. The reference is good only
  // until another face is added, since fonts_ may then move; collect asks again for each text.
  FontUse& use(const Face* face) {
    if (last_ < fonts_.size() && fonts_[last_].face == face) return fonts_[last_];
    for (std::size_t i = 0; i < fonts_.size(); ++i)
      if (fonts_[i].face == face) return fonts_[last_ = i];
    FontUse& u = fonts_.emplace_back();
    u.face = face;
    // At least one slot, because collect falls back to glyph 0 even if the face reports no glyphs.
    u.firstChar.assign(std::max(1, face->metrics().glyphCount), kUnused);
    last_ = fonts_.size() - 1;
    return u;
  }
  // Like `use` but without adding or touching last_, since the page threads call it at the same
  // time. A face that was not collected gives fonts_.size().
  std::size_t fontIndex(const Face* face) const {
    for (std::size_t i = 0; i < fonts_.size(); ++i)
      if (fonts_[i].face == face) return i;
    return fonts_.size();
  }

  // Every glyph and picture the pages show.
  bool collect() {
    for (const auto& page : rec_.pages())
      for (const auto& op : page) {
        if (const auto* t = std::get_if<TextOp>(&op)) {
          if (!t->face) continue;
          if (t->outline) {
            if (!collectShapes(*t)) return false;
            continue;
          }
          FontUse* u = nullptr;
          std::size_t pos = 0;
          while (pos < t->text.size()) {
            const char32_t cp = base::decodeUtf8At(t->text, pos);
            // The draw methods skip the same characters; the two must stay alike, or a page could
            // show a glyph that was not kept.
            if (base::isNoncharacter(cp)) continue;
            // Registered at the first drawable character, so a face used only for skipped
            // characters gets no font objects.
            if (!u) u = &use(t->face);
            std::uint32_t g = t->face->glyph(cp);
            // The text draw method applies the same fallback to glyph 0.
            if (g >= u->firstChar.size()) g = 0;
            if (u->firstChar[g] == kUnused) {
              // The first character to reach a glyph stands for it in the width and Unicode
              // tables. If two characters share a glyph, copied text shows the one met first.
              u->firstChar[g] = cp;
              u->glyphs.push_back(g);
            }
          }
        } else if (const auto* im = std::get_if<ImageOp>(&op)) {
          // Pictures are told apart by address: one shared by several pages is embedded once. The
          // index stored is the place the picture takes in the push that follows.
          if (im->picture && imageIndex_.emplace(im->picture.get(), images_.size()).second)
            images_.push_back(im->picture.get());
        }
      }
    return true;
  }

  // The shapes of an outlined text, each glyph read once.
  bool collectShapes(const TextOp& t) {
    std::size_t pos = 0;
    while (pos < t.text.size()) {
      const char32_t cp = base::decodeUtf8At(t.text, pos);
      if (base::isNoncharacter(cp)) continue;
      const std::uint32_t g = t.face->glyph(cp);
      // Entered as inkless before the outline is read, so a blank glyph is also remembered and not
      // read again. The real index replaces it once the shape is complete.
      auto [it, added] = shapeIndex_.try_emplace({t.face, g}, kNoInk);
      if (!added) continue;
      auto outline = t.face->outline(g);
      if (!outline.ok()) return false;
      // No shape is made, but the pen still moves past this glyph in drawShapes.
      if (outline->ops.empty()) continue;
      Shape& s = shapes_.emplace_back();
      s.unitsPerEm = t.face->metrics().unitsPerEm;
      const auto& pts = outline->points;
      // The box starts at the first point rather than at 0, so a glyph away from the origin does
      // not get a box stretched to it. Control points count too; a cubic curve never leaves the
      // hull of its control points, so the box holds the curve.
      s.bbox[0] = s.bbox[2] = pts[0];
      s.bbox[1] = s.bbox[3] = pts[1];
      for (std::size_t i = 0; i + 1 < pts.size(); i += 2) {
        s.bbox[0] = std::min(s.bbox[0], pts[i]);
        s.bbox[1] = std::min(s.bbox[1], pts[i + 1]);
        s.bbox[2] = std::max(s.bbox[2], pts[i]);
        s.bbox[3] = std::max(s.bbox[3], pts[i + 1]);
      }
      // A margin, so that no reader's clip to the box trims an edge pixel.
      const double pad = s.unitsPerEm / 100;
      s.bbox[0] -= pad;
      s.bbox[1] -= pad;
      s.bbox[2] += pad;
      s.bbox[3] += pad;
      std::size_t k = 0;
      // Writes the next n points, with k running through the point list in step with the
      // operations: three for a cubic, one for a move or line, none for a close.
      auto at = [&](int n) {
        for (int i = 0; i < n; ++i, k += 2) {
          putNum(s.path, pts[k]);
          s.path.push_back(' ');
          putNum(s.path, pts[k + 1]);
          s.path.push_back(' ');
        }
      };
      for (const auto op : outline->ops) {
        if (op == Face::Outline::Close) {
          s.path += "h\n";
        } else if (op == Face::Outline::Cubic) {
          at(3);
          s.path += "c\n";
        } else {
          at(1);
          s.path += op == Face::Outline::Move ? "m\n" : "l\n";
        }
      }
      // Nonzero winding, as cairo fills.
      s.path += "f\n";
      it->second = shapes_.size() - 1;
    }
    return true;
  }

  bool cutFonts() {
    for (auto& u : fonts_) {
      // Gives subset the glyphs in ascending order, and makes the name tag independent of the
      // order in which the text met them.
      std::sort(u.glyphs.begin(), u.glyphs.end());
      auto cut = u.face->subset(u.glyphs);
      // Codes are paired with glyphs by position, so a differing count would assign wrong codes.
      if (!cut.ok() || cut->codes.size() != u.glyphs.size()) return false;
      u.codeOf.assign(u.firstChar.size(), 0);
      for (std::size_t i = 0; i < u.glyphs.size(); ++i) {
        // Content streams spell each glyph as exactly four hex digits, which cannot hold a larger
        // code.
        if (cut->codes[i] > 0xFFFF) return false;
        u.codeOf[u.glyphs[i]] = static_cast<std::uint16_t>(cut->codes[i]);
      }
      // One program per face in the order of fonts_, so both share an index. Moved out last, after
      // the codes have been read.
      programs_.push_back(std::move(cut->program));
    }
    return true;
  }

  // The content streams, built and deflated on up to four threads for long
  // documents (each page's bytes depend on that page alone).
  bool pageContents(std::vector<std::string>& contents) {
    const auto& pages = rec_.pages();
    contents.assign(std::max<std::size_t>(1, pages.size()), {});
    if (pages.empty()) {
      // The blank page still names a FlateDecode stream, so it needs the deflated form of nothing
      // rather than zero bytes.
      Deflater z(kContentLevel);
      return z.run("", contents[0]);
    }
    // Each page number is handed to exactly one thread, which writes only its own element of
    // `contents`; that vector is already at full size and does not move.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    auto work = [&] {
      // A zlib stream cannot be shared between threads, so each has its own, along with buffers
      // reused from page to page.
      Deflater z(kContentLevel);
      std::string raw, packed;
      for (std::size_t i; (i = next.fetch_add(1)) < pages.size() && !failed;) {
        raw.clear();
        // A page's graphics state starts from the defaults, so nothing remembered from another
        // page may be relied on.
        PageState st;
        for (const auto& op : pages[i]) std::visit([&](const auto& o) { draw(raw, st, o); }, op);
        // A text object left open by the last operation has to be closed before the stream ends.
        if (st.inText) raw += "ET\n";
        // Deflated into a buffer sized for the worst case, then kept at its
        // own size: every page holding its worst case costs more than the
        // page's text.
        if (!z.run(raw, packed)) failed = true;
        contents[i].assign(packed);
      }
    };
    // One more thread per 16 pages: 10 pages stay on the calling thread, 40 pages use at most 3.
    // hardware_concurrency may return 0, hence the floor of 1.
    const std::size_t threads =
        std::min<std::size_t>({4, std::max(1u, std::thread::hardware_concurrency()), pages.size() / 16 + 1});
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread does a share of the work itself.
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    return !failed;
  }

  // Mirrors what the page's stream has set so far, so that operators are written only on a change.
  // The starting values match no real font, size, colour or width, which makes the first use write
  // them.
  struct PageState {
    bool inText = false;
    std::size_t font = SIZE_MAX;
    double size = -1;
    std::optional<Color> fill, stroke;
    double lineWidth = -1;
    std::vector<double> dash;
    double dashPhase = 0;
    bool dashSet = false;
  };

  // The recording measures down from the top edge, PDF up from the bottom: on an A4 page 100
  // becomes 741.89.
  double flip(double y) const { return info_.pageHeight - y; }

  // Paths and XObjects may not appear inside a text object, so the other draw methods call this
  // first. Font and size survive ET, which is why they stay remembered in the state.
  static void endText(std::string& out, PageState& st) {
    if (!st.inText) return;
    out += "ET\n";
    st.inText = false;
  }
  static void fillColor(std::string& out, PageState& st, Color c) {
    if (st.fill == c) return;
    putColor(out, c);
    out += " rg\n";
    st.fill = c;
  }
  static void strokeState(std::string& out, PageState& st, const Stroke& s) {
    if (st.stroke != s.color) {
      putColor(out, s.color);
      out += " RG\n";
      st.stroke = s.color;
    }
    // A width of 0 or less is drawn at 0.5, the default of Stroke; the corrected value is the one
    // compared and remembered.
    const double w = s.width > 0 ? s.width : 0.5;
    if (st.lineWidth != w) {
      putNum(out, w);
      out += " w\n";
      st.lineWidth = w;
    }
    if (!st.dashSet || st.dash != s.dash || st.dashPhase != s.dashPhase) {
      out.push_back('[');
      for (std::size_t i = 0; i < s.dash.size(); ++i) {
        if (i) out.push_back(' ');
        putNum(out, s.dash[i]);
      }
      out += "] ";
      // A solid line gets phase 0 whatever the stroke holds, as there is no pattern to shift.
      putNum(out, s.dash.empty() ? 0 : s.dashPhase);
      out += " d\n";
      st.dash = s.dash;
      st.dashPhase = s.dashPhase;
      st.dashSet = true;
    }
  }
  void point(std::string& out, double x, double y) const {
    putNum(out, x);
    out.push_back(' ');
    putNum(out, flip(y));
    out.push_back(' ');
  }

  void draw(std::string& out, PageState& st, const TextOp& t) const {
    if (!t.face || t.text.empty()) return;
    if (t.outline) return drawShapes(out, st, t);
    const std::size_t f = fontIndex(t.face);
    if (f == fonts_.size()) return;  // nothing of it is drawable
    const FontUse& u = fonts_[f];
    // Font and colour go first; the text itself may turn out to be empty,
    // and then all of it is taken back.
    const std::size_t mark = out.size();
    // Kept so that taking the text back also restores whether a text object was open; font and
    // colour are stored in the state only after the text proved non-empty.
    const bool wasInText = st.inText;
    if (!st.inText) {
      out += "BT\n";
      st.inText = true;
    }
    const bool newFont = st.font != f || st.size != t.size;
    if (newFont) {
      out += "/F";
      putInt(out, static_cast<long long>(f));
      out.push_back(' ');
      putNum(out, t.size);
      out += " Tf\n";
    }
    const bool newFill = st.fill != t.color;
    if (newFill) {
      putColor(out, t.color);
      out += " rg\n";
    }
    // Tm sets an absolute position, so this text does not depend on where the one before it ended.
    out += "1 0 0 1 ";
    putNum(out, t.x);
    out.push_back(' ');
    putNum(out, flip(t.baseline));
    out += " Tm\n<";
    const std::size_t before = out.size();
    std::size_t pos = 0;
    while (pos < t.text.size()) {
      const char32_t cp = base::decodeUtf8At(t.text, pos);
      if (base::isNoncharacter(cp)) continue;
      std::uint32_t g = t.face->glyph(cp);
      if (g >= u.codeOf.size()) g = 0;
      putHex4(out, u.codeOf[g]);
    }
    // Only skipped characters were found. Cutting back to `mark` removes BT, Tf, rg and Tm
    // together, and the state must then match the shortened stream.
    if (out.size() == before) {
      out.resize(mark);
      st.inText = wasInText;
      return;
    }
    out += "> Tj\n";
    if (newFont) {
      st.font = f;
      st.size = t.size;
    }
    if (newFill) st.fill = t.color;
  }

  // Each glyph's form at its pen position, scaled to the size, in the text's
  // colour; the pen moves by the advances the text itself uses.
  void drawShapes(std::string& out, PageState& st, const TextOp& t) const {
    double pen = t.x;
    std::size_t pos = 0;
    bool begun = false;
    while (pos < t.text.size()) {
      const char32_t cp = base::decodeUtf8At(t.text, pos);
      if (base::isNoncharacter(cp)) continue;
      // Looked up with the same unadjusted glyph number that collectShapes stored.
      auto it = shapeIndex_.find({t.face, t.face->glyph(cp)});
      if (it != shapeIndex_.end() && it->second != kNoInk) {
        // Leaving the text object and setting the colour wait for the first glyph with ink, so a
        // text of spaces writes nothing.
        if (!begun) {
          endText(out, st);
          fillColor(out, st, t.color);
          begun = true;
        }
        // q and Q confine the matrix to this glyph, so the remembered state stays true afterwards.
        // The form itself scales its em to 1: at size 12 with 2048 units per em, a point at 1024
        // lands 6 points from the pen.
        out += "q ";
        putNum(out, t.size);
        out += " 0 0 ";
        putNum(out, t.size);
        out.push_back(' ');
        point(out, pen, t.baseline);
        out += "cm /G";
        putInt(out, static_cast<long long>(it->second));
        out += " Do Q\n";
      }
      // Also for glyphs without ink, or whatever follows a space would be drawn too far left.
      pen += t.face->advance(cp, t.size);
    }
  }

  void draw(std::string& out, PageState& st, const LineOp& l) const {
    endText(out, st);
    strokeState(out, st, l.stroke);
    point(out, l.x1, l.y1);
    out += "m ";
    point(out, l.x2, l.y2);
    out += "l S\n";
  }

  void draw(std::string& out, PageState& st, const RectOp& r) const {
    if (!r.fill && !r.stroke) return;
    endText(out, st);
    if (r.fill) fillColor(out, st, *r.fill);
    if (r.stroke) strokeState(out, st, *r.stroke);
    // The corners may not overlap: a 100 by 20 rectangle with radius 15 gets 10. With radius 0, or
    // a side of 0, the square-cornered branches below are taken.
    const double rad = std::min({r.radius, r.w / 2, r.h / 2});
    // The outline starts and turns where cairo's does, so that a dash
    // pattern falls on the same places.
    if (rad > 0) {
      // Quarter circles as cubic curves, as cairo draws its arcs: from the
      // top edge's right end clockwise, the top edge closing the path.
      const double k = 0.5522847498307936 * rad, x = r.x, y = r.y, w = r.w, h = r.h;
      // Each curve's control points lie k beyond its ends, along the edges: with a radius of 10, k
      // is about 5.52.
      point(out, x + w - rad, y);
      out += "m ";
      point(out, x + w - rad + k, y);
      point(out, x + w, y + rad - k);
      point(out, x + w, y + rad);
      out += "c ";
      point(out, x + w, y + h - rad);
      out += "l ";
      point(out, x + w, y + h - rad + k);
      point(out, x + w - rad + k, y + h);
      point(out, x + w - rad, y + h);
      out += "c ";
      point(out, x + rad, y + h);
      out += "l ";
      point(out, x + rad - k, y + h);
      point(out, x, y + h - rad + k);
      point(out, x, y + h - rad);
      out += "c ";
      point(out, x, y + rad);
      out += "l ";
      point(out, x, y + rad - k);
      point(out, x + rad - k, y);
      point(out, x + rad, y);
      out += "c h\n";
    } else if (r.stroke && !r.stroke->dash.empty()) {
      // From the top left corner clockwise.
      point(out, r.x, r.y);
      out += "m ";
      point(out, r.x + r.w, r.y);
      out += "l ";
      point(out, r.x + r.w, r.y + r.h);
      out += "l ";
      point(out, r.x, r.y + r.h);
      out += "l h\n";
    } else {
      // The re operator starts from the lower left corner and grows upwards, hence r.y + r.h
      // before the flip.
      point(out, r.x, r.y + r.h);
      putNum(out, r.w);
      out.push_back(' ');
      putNum(out, r.h);
      out += " re\n";
    }
    // The check at the top ensures that one of the two is present, so S is reached only with a
    // stroke.
    out += r.fill && r.stroke ? "B\n" : r.fill ? "f\n" : "S\n";
  }

  void draw(std::string& out, PageState& st, const ImageOp& im) const {
    // Written as a negated comparison so that a NaN size is skipped as well.
    if (!im.picture || !(im.w > 0) || !(im.h > 0)) return;
    auto it = imageIndex_.find(im.picture.get());
    if (it == imageIndex_.end()) return;
    endText(out, st);
    out += "q ";
    putNum(out, im.w);
    out += " 0 0 ";
    putNum(out, im.h);
    out.push_back(' ');
    // PDF paints a picture into the unit square standing on its lower left corner, so the matrix
    // scales it by w and h and moves that corner to the bottom left of the target.
    point(out, im.x, im.y + im.h);
    out += "cm /Im";
    putInt(out, static_cast<long long>(it->second));
    out += " Do Q\n";
  }

  void open(int id) {
    // Taken before the object number is written, because the cross-reference table must point at
    // that number.
    offsets_[id] = out_.size();
    putInt(out_, id);
    out_ += " 0 obj\n";
  }
  void close() { out_ += "endobj\n"; }
  void stream(int id, std::string_view dict, std::string_view data) {
    open(id);
    out_ += "<< ";
    out_ += dict;
    out_ += " /Length ";
    // The length covers the data alone, not the line break added before endstream.
    putInt(out_, static_cast<long long>(data.size()));
    out_ += " >>\nstream\n";
    out_ += data;
    out_ += "\nendstream\n";
    close();
  }

  void writeInfo() {
    open(3);
    out_ += "<<";
    // Empty entries are left out rather than written as empty strings.
    auto entry = [&](const char* key, const std::string& v) {
      if (v.empty()) return;
      out_ += " /";
      out_ += key;
      out_.push_back(' ');
      putText(out_, v);
    };
    entry("Title", info_.title);
    entry("Author", info_.author);
    entry("Subject", info_.subject);
    entry("Creator", info_.creator);
    entry("Producer", "Quillmere");
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char date[32];
    // The closing Z marks the time as UTC, matching gmtime_r.
    std::strftime(date, sizeof date, "D:%Y%m%d%H%M%SZ", &tm);
    entry("CreationDate", date);
    out_ += " >>\n";
    close();
  }

  // A subset tag (six capitals) from the glyphs kept, so different cuts of
  // one face get different names.
  static std::string tagFor(const FontUse& u, std::size_t index) {
    // Mixing in the index gives two faces that keep the same glyph numbers different starting
    // values. The six letters are successive base-26 digits of the hash.
    std::uint64_t h = 1469598103934665603ull ^ index;
    for (std::uint32_t g : u.glyphs) h = (h ^ g) * 1099511628211ull;
    std::string tag(6, 'A');
    for (auto& c : tag) {
      c = static_cast<char>('A' + h % 26);
      h /= 26;
    }
    return tag;
  }

  bool writeFont(std::size_t index, int id, Deflater& z) {
    const FontUse& u = fonts_[index];
    const Face::Metrics& m = u.face->metrics();
    const bool cff = m.cff;
    std::string name;
    putName(name, tagFor(u, index) + "+" + m.postscriptName);
    // Descriptor measures are in thousandths of the em: an ascender of 1536 at 2048 units per em
    // is written as 750.
    const double scale = 1000.0 / m.unitsPerEm;

    // Codes in order, each with its glyph.
    std::vector<std::pair<std::uint16_t, std::uint32_t>> codes;
    codes.reserve(u.glyphs.size());
    for (std::uint32_t g : u.glyphs) codes.emplace_back(u.codeOf[g], g);
    // The cut may number glyphs in another order than theirs, and the width runs below need
    // ascending codes.
    std::sort(codes.begin(), codes.end());

    open(id);
    out_ += "<< /Type /Font /Subtype /Type0 /BaseFont ";
    out_ += name;
    // Identity-H reads each two-byte code directly as the character identifier, so widths and the
    // Unicode map are keyed by the cut's codes.
    out_ += " /Encoding /Identity-H /DescendantFonts [";
    putInt(out_, id + 1);
    out_ += " 0 R] /ToUnicode ";
    putInt(out_, id + 4);
    out_ += " 0 R >>\n";
    close();

    open(id + 1);
    out_ += cff ? "<< /Type /Font /Subtype /CIDFontType0 /BaseFont " : "<< /Type /Font /Subtype /CIDFontType2 /BaseFont ";
    out_ += name;
    out_ += " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ";
    putInt(out_, id + 2);
    out_ += " 0 R /W [";
    // Consecutive codes share one list: 3, 4, 5 and 9 give "3 [a b c] 9 [d]". Asking for the
    // advance at size 1000 yields the unit this array uses.
    for (std::size_t i = 0; i < codes.size();) {
      std::size_t j = i;
      putInt(out_, codes[i].first);
      out_ += " [";
      do {
        if (j > i) out_.push_back(' ');
        const std::uint32_t cp = u.firstChar[codes[j].second];
        putNum(out_, u.face->advance(cp, 1000.0));
        ++j;
      } while (j < codes.size() && codes[j].first == codes[j - 1].first + 1);
      out_ += "] ";
      i = j;
    }
    out_ += "]";
    // The code is used directly as glyph number inside the cut TrueType program.
    if (!cff) out_ += " /CIDToGIDMap /Identity";
    out_ += " >>\n";
    close();

    open(id + 2);
    out_ += "<< /Type /FontDescriptor /FontName ";
    out_ += name;
    out_ += " /Flags ";
    // 4 is set in all cases, 1 marks fixed pitch and 64 a slanted face, so a slanted fixed-pitch
    // face gets 69.
    putInt(out_, 4 | (m.fixedPitch ? 1 : 0) | (m.italicAngle != 0 ? 64 : 0));
    out_ += " /FontBBox [";
    for (int i = 0; i < 4; ++i) {
      if (i) out_.push_back(' ');
      putNum(out_, m.bbox[i] * scale);
    }
    out_ += "] /ItalicAngle ";
    putNum(out_, m.italicAngle);
    out_ += " /Ascent ";
    putNum(out_, m.ascender * scale);
    out_ += " /Descent ";
    putNum(out_, m.descender * scale);
    out_ += " /CapHeight ";
    putNum(out_, m.capHeight * scale);
    out_ += " /StemV 80 ";
    out_ += cff ? "/FontFile3 " : "/FontFile2 ";
    putInt(out_, id + 3);
    out_ += " 0 R >>\n";
    close();

    const std::string& program = programs_[index];
    std::string packed;
    if (!z.run(program, packed)) return false;
    std::string dict = "/Filter /FlateDecode";
    if (cff) {
      dict += " /Subtype /CIDFontType0C";
    } else {
      dict += " /Length1 ";
      // The size before deflating, which the dictionary needs for TrueType programs.
      putInt(dict, static_cast<long long>(program.size()));
    }
    stream(id + 3, dict, packed);

    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A bfchar block may hold at most 100 entries, so 250 codes are split into 100, 100 and 50.
    for (std::size_t i = 0; i < codes.size(); i += 100) {
      const std::size_t n = std::min<std::size_t>(100, codes.size() - i);
      putInt(cmap, static_cast<long long>(n));
      cmap += " beginbfchar\n";
      for (std::size_t k = i; k < i + n; ++k) {
        cmap.push_back('<');
        putHex4(cmap, codes[k].first);
        cmap += "> <";
        char32_t cp = u.firstChar[codes[k].second];
        // Characters beyond 16 bits become a surrogate pair, eight hex digits for one code.
        if (cp >= 0x10000) {
          cp -= 0x10000;
          putHex4(cmap, 0xD800 + (cp >> 10));
          putHex4(cmap, 0xDC00 + (cp & 0x3FF));
        } else {
          putHex4(cmap, cp);
        }
        cmap += ">\n";
      }
      cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    if (!z.run(cmap, packed)) return false;
    stream(id + 4, "/Filter /FlateDecode", packed);
    return true;
  }

  bool writeShape(const Shape& s, int id, Deflater& z) {
    std::string dict = "/Type /XObject /Subtype /Form /BBox [";
    for (int i = 0; i < 4; ++i) {
      if (i) dict.push_back(' ');
      putNum(dict, s.bbox[i]);
    }
    dict += "] /Matrix [";
    // Maps font units to an em of 1, leaving the size to the matrix written by drawShapes. The box
    // above stays in font units because it applies before this matrix.
    putFine(dict, 1 / s.unitsPerEm);
    dict += " 0 0 ";
    putFine(dict, 1 / s.unitsPerEm);
    dict += " 0 0] /Filter /FlateDecode";
    std::string packed;
    if (!z.run(s.path, packed)) return false;
    stream(id, dict, packed);
    return true;
  }

  static bool passThrough(const Picture& p) {
    if (p.jpeg.empty()) return false;
    // Other counts, such as four-channel files or an unreadable header, fall back to the decoded
    // pixels.
    const int n = jpegComponents(p.jpeg);
    return n == 1 || n == 3;
  }
  // Decides at numbering time whether writeImage gets a mask number; a JPEG embedded as it is
  // never has one.
  static bool needsMask(const Picture& p) { return !passThrough(p) && !p.opaque; }

  bool writeImage(const Picture& p, int id, int maskId, Deflater& z) {
    std::string dict = "/Type /XObject /Subtype /Image /Width ";
    putInt(dict, p.width);
    dict += " /Height ";
    putInt(dict, p.height);
    dict += " /BitsPerComponent 8 /Interpolate true /ColorSpace ";
    if (passThrough(p)) {
      dict += jpegComponents(p.jpeg) == 1 ? "/DeviceGray" : "/DeviceRGB";
      dict += " /Filter /DCTDecode";
      stream(id, dict, p.jpeg);
      return true;
    }
    // The pixels are premultiplied; the page wants plain colour and, apart,
    // the alpha.
    std::string rgb, alpha;
    rgb.resize(p.pixels.size() * 3);
    if (maskId) alpha.resize(p.pixels.size());
    for (std::size_t i = 0; i < p.pixels.size(); ++i) {
      const std::uint32_t px = p.pixels[i];
      std::uint32_t a = px >> 24, r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
      if (p.opaque) {
        // For opaque pictures the top byte is ignored, whatever it holds.
        a = 255;
      } else if (a == 0) {
        // Avoids dividing by zero; an invisible pixel has no colour to recover.
        r = g = b = 0;
      } else if (a != 255) {
        // Undoes the premultiplication with rounding: alpha 128 and red 64 give (16320 + 64) / 128
        // = 128. The cap covers a colour value larger than its alpha.
        r = std::min(255u, (r * 255 + a / 2) / a);
        g = std::min(255u, (g * 255 + a / 2) / a);
        b = std::min(255u, (b * 255 + a / 2) / a);
      }
      rgb[i * 3] = static_cast<char>(r);
      rgb[i * 3 + 1] = static_cast<char>(g);
      rgb[i * 3 + 2] = static_cast<char>(b);
      if (maskId) alpha[i] = static_cast<char>(a);
    }
    // A picture in shades of grey is written with one channel.
    bool grey = true;
    for (std::size_t i = 0; grey && i < p.pixels.size(); ++i) grey = rgb[i * 3] == rgb[i * 3 + 1] && rgb[i * 3] == rgb[i * 3 + 2];
    if (grey) {
      // Packing in place works because the read position i * 3 is never behind the write position
      // i.
      for (std::size_t i = 0; i < p.pixels.size(); ++i) rgb[i] = rgb[i * 3];
      rgb.resize(p.pixels.size());
    }
    std::string packed;
    dict += grey ? "/DeviceGray /Filter /FlateDecode" : "/DeviceRGB /Filter /FlateDecode";
    // The picture refers to its mask by number, so the mask can be written after it.
    if (maskId) {
      dict += " /SMask ";
      putInt(dict, maskId);
      dict += " 0 R";
    }
    if (!z.run(rgb, packed)) return false;
    stream(id, dict, packed);
    if (maskId) {
      std::string mask = "/Type /XObject /Subtype /Image /Width ";
      putInt(mask, p.width);
      mask += " /Height ";
      putInt(mask, p.height);
      mask += " /BitsPerComponent 8 /Interpolate true /ColorSpace /DeviceGray /Filter /FlateDecode";
      if (!z.run(alpha, packed)) return false;
      stream(maskId, mask, packed);
    }
    return true;
  }

  void writeTrailer(int count) {
    const std::size_t xref = out_.size();
    out_ += "xref\n0 ";
    putInt(out_, count);
    // Entry 0 is the customary head of the list of free objects.
    out_ += "\n0000000000 65535 f \n";
    char entry[24];
    for (int i = 1; i < count; ++i) {
      // Each entry must be exactly 20 bytes, counting the space before the line break, because
      // readers find entries by multiplication.
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offsets_[i]);
      out_ += entry;
    }
    out_ += "trailer\n<< /Size ";
    putInt(out_, count);
    out_ += " /Root 1 0 R /Info 3 0 R >>\nstartxref\n";
    putInt(out_, static_cast<long long>(xref));
    out_ += "\n%%EOF\n";
  }

  const Recording& rec_;
  const PdfInfo& info_;
  std::vector<FontUse> fonts_;
  std::size_t last_ = 0;
  // Parallel to fonts_.
  std::vector<std::string> programs_;
  // Plain pointers: the recording's operations own the pictures and must stay unchanged while the
  // writer works.
  std::vector<const Picture*> images_;
  std::map<const Picture*, std::size_t> imageIndex_;
  std::vector<Shape> shapes_;
  std::map<std::pair<const Face*, std::uint32_t>, std::size_t> shapeIndex_;  // to shapes_, or kNoInk
  std::vector<std::size_t> offsets_;
  std::string out_;
};

}  // namespace

Result<std::string> WritePdfDirect(const Recording& recording, const PdfInfo& info) {
  std::string out;
  // The fallback starts afresh from the recording, so nothing of a half-finished attempt reaches
  // the result, and its errors are those of WritePdf.
  if (DirectWriter(recording, info).write(out)) return out;
  return WritePdf(recording, info);
}

}  // namespace quillmere::renderer::pdf
