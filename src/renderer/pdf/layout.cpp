/*
 * Flows a document's blocks onto canvas pages from top to bottom. Inline content becomes runs,
 * LineBreaker cuts the runs into lines of byte ranges, and drawing reads the same characters again
 * through forEachAtom. The cursor y_ is shared: block methods draw at it, move it down and start
 * pages when room runs out. Lines point into runs, so the runs are parked in keep_ until their
 * block is drawn. Tables plan their pages before they draw, and page numbers come last because
 * they need the final page count.
 */
#include "renderer/pdf/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <span>

#include "base/utf8.h"
#include "renderer/pdf/images.h"

namespace quillmere::renderer::pdf {

namespace {

using core::Block;
using core::Inline;
using Json = core::Json;

// ---- colours and props ------------------------------------------------------

int hexPair(std::string_view s, std::size_t i) {
  auto v = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // No bounds check here: the callers make sure of six characters first. "1F" gives 1 * 16 + 15 =
  // 31, and -1 cannot be mistaken for a value, since good pairs lie in 0 to 255.
  int hi = v(s[i]), lo = v(s[i + 1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// Strict "#RRGGBB" (one leading "#" optional): no colour when any pair fails.
std::optional<Color> hexRGB(std::string_view s) {
  if (!s.empty() && s[0] == '#') s.remove_prefix(1);
  // Characters after the sixth are ignored, so "#FF000080" reads as FF0000.
  if (s.size() < 6) return std::nullopt;
  int r = hexPair(s, 0), g = hexPair(s, 2), b = hexPair(s, 4);
  if (r < 0 || g < 0 || b < 0) return std::nullopt;
  return Color{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

// Text colours: a pair that does not read counts 0; too short is black.
Color textColor(std::string_view s) {
  if (!s.empty() && s[0] == '#') s.remove_prefix(1);
  if (s.size() < 6) return kBlack;
  // max turns the -1 of a bad pair into 0 before the cast, so "12ZZ56" gives 0x12, 0, 0x56.
  auto p = [&](std::size_t i) { return static_cast<std::uint8_t>(std::max(0, hexPair(s, i))); };
  return Color{p(0), p(2), p(4)};
}

// Accepts JSON true and the exact strings "true", "1" and "on". Other types count as false, the
// number 1 among them.
bool propIsTrue(const Json& props, const char* key) {
  if (!props.is_object()) return false;
  auto it = props.find(key);
  if (it == props.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_string()) {
    const auto& s = it->get_ref<const std::string&>();
    return s == "true" || s == "1" || s == "on";
  }
  return false;
}

// A missing key and a value that is not a string both give an empty string, which parseNumber
// rejects, so callers treat either as not set.
std::string propStr(const Json& props, const char* key) {
  if (!props.is_object()) return {};
  auto it = props.find(key);
  if (it == props.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// The whole text must be a number: "12pt" fails because strtod stops before the end. The copy is
// there because strtod needs a terminated string, which a view does not promise. Infinities and
// NaN are refused too.
std::optional<double> parseNumber(std::string_view s) {
  std::string t(s);
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// "18pt" is 18 points; a bare number is a multiple of 1.2 x base.
double parseLineHeight(std::string_view text, double base) {
  std::string_view s = trim(text);
  // A lone "pt" is not longer than two characters, so it falls through to the plain number and
  // fails there.
  if (s.size() > 2 && s.substr(s.size() - 2) == "pt") {
    auto v = parseNumber(trim(s.substr(0, s.size() - 2)));
    return v && *v > 0 ? *v : 0;
  }
  auto v = parseNumber(s);
  // With base 11, "1.5" gives 1.5 * 1.2 * 11 = 19.8 points. 0 stands for unset or unreadable, and
  // the caller then picks its own height.
  return v && *v > 0 ? *v * 1.2 * base : 0;
}

struct ParaMetrics {
  double lineHeight = 0;
  double spaceBefore = 0;
  double spaceAfter = 0;
};

// `base` is the font size that line height multiples refer to. Spacing must be a bare positive
// number of points; text such as "6pt" does not parse and counts as 0.
ParaMetrics paragraphMetrics(const Json& props, double base) {
  ParaMetrics m;
  m.lineHeight = parseLineHeight(propStr(props, "lineHeight"), base);
  auto space = [&](const char* key) {
    auto v = parseNumber(trim(propStr(props, key)));
    return v && *v > 0 ? *v : 0.0;
  };
  m.spaceBefore = space("spaceBefore");
  m.spaceAfter = space("spaceAfter");
  return m;
}

// ---- runs -------------------------------------------------------------------

struct Style {
  std::string font;
  bool bold = false;
  bool under = false;
  bool strike = false;
  double size = 0;  // 0 or less: 12
  Color color = kBlack;
  std::optional<Color> highlight;
  std::string align;  // a spreadsheet cell's alignment
  std::optional<Color> bg;
};

// Lines refer to runs by address. Once a vector of runs has been wrapped it must not grow, or the
// pieces would point at freed memory.
struct Run {
  std::string text;  // UTF-8, as cleanText leaves it
  Style style;
  std::shared_ptr<const Picture> picture;  // an inline picture when set
  double imgW = 0, imgH = 0;
};

double sizeOf(const Style& s) { return s.size > 0 ? s.size : 12; }
// An inline picture's box.
double pictureWidth(const Run& r) { return r.imgW > 0 ? r.imgW : 4 * sizeOf(r.style); }
// Without a size of its own a picture takes 4 by 2 font sizes, which is 48 by 24 points at the
// default 12.
double pictureHeight(const Run& r) { return r.imgH > 0 ? r.imgH : 2 * sizeOf(r.style); }

// A font size from the model within what the .docx writer writes (above 0,
// at most 1638 pt) and what FreeType can scale to: 0 (the default) when it
// is not above 0.
double boundedSize(double pt) {
  // Written as a negated test so that NaN also gives 0. Otherwise 0.2 becomes 0.5 and 5000 becomes
  // 1638.
  if (!(pt > 0)) return 0;
  return std::clamp(pt, 0.5, 1638.0);
}

// Line breaks of every kind as "\n"; control characters and noncharacters
// dropped; valid UTF-8 out.
std::string cleanText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[pos]);
    if (c >= 0x20 && c < 0x7F && c != '\r') {  // the common case, byte for byte
      out.push_back(static_cast<char>(c));
      ++pos;
      continue;
    }
    char32_t cp = base::decodeUtf8At(utf8, pos);
    if (cp == '\r' || cp == 0x2028 || cp == 0x2029) cp = '\n';
    // Tabs and line feeds survive because readAtom gives them a meaning; other control characters
    // would reach the fonts as glyphs.
    if ((cp < 0x20 && cp != '\n' && cp != '\t') || cp == 0x7F || base::isNoncharacter(cp)) continue;
    base::appendUtf8(out, cp);
  }
  return out;
}

std::u32string cleanText32(std::string_view utf8) { return base::decodeUtf8(cleanText(utf8)); }

// ---- lines ------------------------------------------------------------------

// A line holds ranges of its runs' text, not characters: a paragraph's
// characters are measured as its lines are made and again as each is drawn,
// so memory follows the lines of a page, not the characters of the text.
struct Piece {
  const Run* run;
  std::size_t start, end;  // bytes of run->text; an inline picture: 0, 0
};

// The pieces do not own their runs, so a line is valid only while the runs it was made from stay
// in place.
struct Line {
  std::vector<Piece> pieces;
  double width = 0;  // without trailing spaces
};

bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0; }
// Takes in everything above U+2E80, so emoji count as wide as well and a line may break beside
// them.
bool isWide(char32_t c) { return c > 0x2E80; }

// One character as laid out: the character drawn (a stand-in where no face
// has it), its face and its advance.
struct Atom {
  char32_t cp;
  const Face* face;
  double w;
};

// Reads the character at `pos` of a run's text, moving past it: an atom, a
// line feed, or nothing (a character drawn as nothing).
enum class Read { Atom, LineFeed, Nothing };
Read readAtom(const FontBook& fonts, const Face* primary, double size, std::string_view text, std::size_t& pos,
              Atom& a) {
  char32_t cp = base::decodeUtf8At(text, pos);
  if (cp == '\n') return Read::LineFeed;
  // A tab is a fixed advance of four spaces, not a jump to a tab stop. Its atom keeps the tab
  // character so that the drawing code can leave a gap instead of a glyph.
  if (cp == '\t') {
    const Face* face = fonts.faceFor(primary, ' ');
    a = Atom{'\t', face, 4 * face->advance(' ', size)};
    return Read::Atom;
  }
  const Face* face = fonts.drawable(primary, cp);
  // Tested after drawable, not before, because the character to draw is settled there; 0 means
  // that it takes no room and gives no atom.
  if (!cp) return Read::Nothing;
  a = Atom{cp, face, face->advance(cp, size)};
  return Read::Atom;
}

// Calls f(atom) for each character of run bytes [from, to) that a line
// holds, in order.
template <class F>
void forEachAtom(const FontBook& fonts, const Run& r, std::size_t from, std::size_t to, F&& f) {
  // The font is resolved once per call, not once per character. LineBreaker reads through the same
  // readAtom, so the widths used for breaking and for drawing agree.
  const Face* primary = fonts.resolve(r.style.font);
  const double size = sizeOf(r.style);
  Atom a{};
  for (std::size_t pos = from; pos < to;)
    if (readAtom(fonts, primary, size, r.text, pos, a) == Read::Atom) f(a);
}

// Breaks runs into lines one at a time: at spaces and beside wide (CJK)
// characters and pictures, carrying an unfinished word over to the next
// line; anywhere when `charBreaks` or when a word is wider than the line.
// Line feeds end a line; an empty line is never made, so blank lines vanish.
class LineBreaker {
 public:
  // Holds only a view of the runs, which must outlive both the breaker and its lines. A width of 0
  // or less falls back to the full text width.
  LineBreaker(const FontBook& fonts, std::span<const Run> runs, double width, bool charBreaks = false)
      : fonts_(fonts), runs_(runs), width_(width <= 0 ? kTextWidth : width), charBreaks_(charBreaks) {}

  // The next line; false after the last.
  bool next(Line& out) {
    while (ready_.empty() && !done_) step();
    // Still empty here means that step has reached the end of the runs and closed the last line.
    if (ready_.empty()) return false;
    out = std::move(ready_.front());
    ready_.pop_front();
    return true;
  }

 private:
  // Lays out one character or picture (or, at the end, closes the last line).
  void step() {
    // The last line has no break after it to push it out, so it is closed here. If nothing is on
    // it, close makes no line.
    if (run_ >= runs_.size()) {
      close();
      done_ = true;
      return;
    }
    const Run& r = runs_[run_];
    if (r.picture) {
      // A picture goes in as a single atom without character or face, because only its width
      // matters for breaking.
      add(&r, 0, 0, Atom{0, nullptr, pictureWidth(r)}, true);
      ++run_;
      return;
    }
    // step stops in the middle of a run as soon as a line is ready. The face and size are
    // therefore looked up at the run's first byte and kept in members for the calls that follow.
    if (byte_ == 0) {
      primary_ = fonts_.resolve(r.style.font);
      size_ = sizeOf(r.style);
    }
    std::string_view text(r.text);
    // A stretch of characters up to the next line made.
    Atom a{};
    while (byte_ < text.size() && ready_.empty()) {
      // readAtom moves byte_ past the character, so its start has to be saved first to give the
      // range [start, byte_).
      const std::size_t start = byte_;
      switch (readAtom(fonts_, primary_, size_, text, byte_, a)) {
        case Read::Atom: add(&r, start, byte_, a, false); break;
        case Read::LineFeed: close(); break;
        case Read::Nothing: break;
      }
    }
    // Also true for a run with empty text, which would otherwise never be left.
    if (byte_ >= text.size()) {
      ++run_;
      byte_ = 0;
    }
  }

  void append(const Run* r, std::size_t start, std::size_t end, bool picture) {
    // Characters of one run follow each other on a line (what lies between
    // two of them is drawn as nothing): one piece.
    if (!picture && !cur_.pieces.empty() && cur_.pieces.back().run == r) {
      // Extending the piece covers skipped characters too, which forEachAtom skips again when the
      // line is drawn.
      cur_.pieces.back().end = end;
      return;
    }
    cur_.pieces.push_back(Piece{r, start, end});
  }

  // Places one atom in three stages: close the line if the atom does not fit, append it to the
  // current line, then note whether the line may break after it.
  void add(const Run* r, std::size_t start, std::size_t end, Atom a, bool picture) {
    const bool space = !picture && isSpace(a.cp);
    // A space never starts a new line; it hangs over the edge and is left out of the line's width.
    // With width 100 and pos_ 96, a letter 6 wide makes 102 and breaks. The count test lets an
    // atom wider than the line stand on a line by itself, where it would otherwise break without
    // end.
    if (!space && pos_ + a.w > width_ && count_ > 0) {
      const bool wideHere = !picture && isWide(a.cp);
      // A wide character may be parted from what stands before it, so the line is just closed.
      // When breakAfter_ equals count_ the last atom was itself a place to break, and there is
      // nothing to carry.
      if (!charBreaks_ && breakAfter_ > 0 && !wideHere && breakAfter_ < count_) {
        // Carry the unfinished word over to the next line.
        std::vector<Piece> carry;
        const Piece& at = cur_.pieces[breakPieces_ - 1];
        // The break can fall inside a piece. In "ab cd ef", when the "f" does not fit, breakEnd_
        // is 6 and the piece ends at 7, so bytes 6 to 7 move to the next line.
        if (breakEnd_ < at.end) carry.push_back(Piece{at.run, breakEnd_, at.end});
        carry.insert(carry.end(), cur_.pieces.begin() + static_cast<long>(breakPieces_), cur_.pieces.end());
        // Done after `carry` is filled, since this drops the pieces just copied and shortens the
        // one that held the break.
        cur_.pieces.resize(breakPieces_);
        cur_.pieces.back().end = breakEnd_;
        // Back to the sums as they stood at the break, so that close works out the width without
        // the carried word or the spaces before it.
        pos_ = posAtBreak_;
        trailing_ = trailingAtBreak_;
        close();
        // close has zeroed the counters, so the carried characters are measured again to rebuild
        // them. Pictures mark a break after themselves and so are never in here.
        for (const Piece& c : carry) {
          cur_.pieces.push_back(c);
          forEachAtom(fonts_, *c.run, c.start, c.end, [&](const Atom& ca) {
            pos_ += ca.w;
            ++count_;
          });
        }
        trailing_ = 0;  // a carried word holds no space
      } else {
        close();
      }
    }
    append(r, start, end, picture);
    ++count_;
    pos_ += a.w;
    // Grows over a row of spaces and drops to 0 at anything else, so it holds just the spaces at
    // the line's end.
    trailing_ = space ? trailing_ + a.w : 0;
    const bool wide = !picture && isWide(a.cp);
    if (space || wide || picture) {
      // Remembers the whole state at the latest place to break. After the space in "ab cd" these
      // are breakAfter_ 3, breakPieces_ 1 and breakEnd_ 3.
      breakAfter_ = count_;
      breakPieces_ = cur_.pieces.size();
      breakEnd_ = cur_.pieces.back().end;
      posAtBreak_ = pos_;
      trailingAtBreak_ = trailing_;
    }
  }

  void close() {
    if (count_ > 0) {
      // A line holding nothing but spaces is still made, with width 0.
      cur_.width = pos_ - trailing_;
      ready_.push_back(std::move(cur_));
    }
    cur_ = Line{};
    count_ = 0;
    pos_ = trailing_ = 0;
    // 0 means no place to break yet. The other break fields are read only when this is above 0, so
    // they can keep old values.
    breakAfter_ = 0;
  }

  const FontBook& fonts_;
  const std::span<const Run> runs_;
  const double width_;
  const bool charBreaks_;
  std::size_t run_ = 0, byte_ = 0;  // where layout goes on
  const Face* primary_ = nullptr;
  double size_ = 12;
  bool done_ = false;
  Line cur_;
  std::size_t count_ = 0;  // characters and pictures on cur_
  double pos_ = 0;         // their advances, summed in order
  double trailing_ = 0;    // the advances of the spaces that end it
  // Where cur_ may break: after its first breakAfter_ characters, which end
  // at breakEnd_ in piece breakPieces_ - 1.
  std::size_t breakAfter_ = 0, breakPieces_ = 0, breakEnd_ = 0;
  double posAtBreak_ = 0, trailingAtBreak_ = 0;
  std::deque<Line> ready_;
};

// ---- the layout -------------------------------------------------------------

struct Float {
  bool active = false;
  // The column left beside a floated picture, in use until the cursor passes `bottom`. The
  // defaults span the whole text width.
  double x = kMarginLeft, right = kTextRight, bottom = 0;
};

class Layout {
 public:
  Layout(Canvas& cv, const FontBook& fonts) : cv_(cv), fonts_(fonts) {}

  void run(const core::Document& doc);

 private:
  // pages
  void newPage() {
    // Resets the float as well, because the picture it belongs to stays on the page being left.
    cv_.addPage();
    y_ = kMarginTop;
    float_ = Float{};
  }
  // One point of tolerance. Callers test this before breaking, so that an untouched page is not
  // left blank behind them.
  bool atTop() const { return y_ <= kMarginTop + 1; }
  // Starts a new page when `h` does not fit below y but would fit on a page.
  void fitOrBreak(double h) {
    // At the top of a page nothing moves, whatever `h` is, since a fresh page would offer no more
    // room.
    if (y_ + h > kTextBottom && !atTop()) newPage();
  }

  // runs
  std::vector<Run> collectRuns(const std::vector<Inline>& inlines, double defaultSize = 0);
  Run marker(std::string text) {
    Run r;
    r.text = cleanText(text);
    r.style.bold = true;
    r.style.size = 12;
    return r;
  }
  std::shared_ptr<const Picture> picture(const std::string& src);

  // lines
  std::vector<Line> wrap(const std::vector<Run>& runs, double width, bool charBreaks = false) {
    // The breaker ends with this call but the lines go on pointing into `runs`, so callers pass
    // runs held in keep_.
    LineBreaker breaker(fonts_, runs, width, charBreaks);
    std::vector<Line> lines;
    for (Line l; breaker.next(l);) lines.push_back(std::move(l));
    return lines;
  }
  struct LineBox {
    double advance;
    double baseline;  // from the line's top
  };
  LineBox measureLine(const Line& line, double lh) const;
  double drawLine(const Line& line, double x, double y, double lh);
  double alignedX(const Line& line, double x, double right, std::string_view align) const {
    double free = right - x - line.width;
    if (align == "center" || align == "c") return x + std::max(0.0, free / 2);
    if (align == "right" || align == "r") return x + std::max(0.0, free);
    return x;
  }
  // Paragraph flow: moves lines that fit on an empty page to the next one,
  // splits taller ones where the room ends.
  void flow(LineBreaker& lines, double x, double right, std::string_view align, double lh, double spaceBefore,
            double spaceAfter);
  void flow(const std::vector<Run>& runs, double x, double right, std::string_view align, double lh,
            double spaceBefore, double spaceAfter) {
    LineBreaker lines(fonts_, runs, right - x);
    flow(lines, x, right, align, lh, spaceBefore, spaceAfter);
  }
  // Lines without page breaks (cells, text boxes, slides); returns the height.
  double drawLines(const std::vector<Line>& lines, double x, double right, double y, std::string_view align,
                   double lh);

  // blocks
  // One block of the body, on a new page when the last one is full.
  void place(const Block& b);
  void block(const Block& b, double x, double right);
  void paragraph(const core::Paragraph& p, double x, double right);
  void heading(const core::Heading& h, double x, double right);
  void bulletList(const core::BulletList& l, double x, double right);
  void codeBlock(const core::CodeBlock& c, double x, double right);
  void mathBlock(const core::Math& m, double x, double right);
  void imageBlock(const core::Image& img, double x, double right);
  void floatImage(const core::Image& img);
  void table(const core::Table& t, double x, double right);
  void textbox(const core::Textbox& t, double x, double right);
  void rawBlock(const core::RawBlock& r, double x, double right);
  void footnotes(const core::FootnoteSection& f, double x, double right);
  void pageNumbers(const core::PageNumberConfig& cfg);

  struct PictureSize {
    double w, h;
  };
  PictureSize pictureSize(const core::Image& img, const Picture* pic, double maxW) const;
  void drawPicture(const core::Image& img, const Picture* pic, double x, double y, PictureSize sz);

  // The text content of blocks inside cells and text boxes, as lines.
  struct ContentLine {
    Line line;
    double indent = 0;
    std::string align;
  };
  void contentLines(const std::vector<Block>& blocks, double width, double defaultSize, double indent,
                    std::vector<ContentLine>& out, int depth = 0);
  double contentHeight(const std::vector<ContentLine>& lines) const {
    double h = 0;
    // Measures with line height 0, as drawContent draws, so the height reserved and the height
    // used are the same.
    for (const auto& l : lines) h += measureLine(l.line, 0).advance;
    return h;
  }
  void drawContent(const std::vector<ContentLine>& lines, std::size_t from, std::size_t to, double x, double right,
                   double y);
  void drawContent(const std::vector<ContentLine>& lines, double x, double right, double y) {
    drawContent(lines, 0, lines.size(), x, right, y);
  }

  // Both references belong to the caller and must outlive the layout.
  Canvas& cv_;
  const FontBook& fonts_;
  // Where the next block starts, in points; larger values are lower on the page.
  double y_ = kMarginTop;
  Float float_;
  // Pictures by source text. A null entry records a source that could not be loaded.
  std::map<std::string, std::shared_ptr<const Picture>> pictures_;
  // Runs live here while their lines are drawn.
  std::deque<std::vector<Run>> keep_;
  // Note texts of the references drawn (the first text of each number), and
  // whether the model's own footnote section was drawn.
  std::map<std::int64_t, std::string> refNotes_;
  bool sawNotes_ = false;
};

std::shared_ptr<const Picture> Layout::picture(const std::string& src) {
  auto it = pictures_.find(src);
  if (it != pictures_.end()) return it->second;
  auto p = loadPicture(src);
  std::shared_ptr<const Picture> pic = p.ok() ? p.value() : nullptr;
  // Failures are stored too, so an unreadable source used many times is tried once. Callers get
  // null and decide what to show in its place.
  pictures_.emplace(src, pic);
  return pic;
}

// Turns inline nodes into runs with their text cleaned, in document order. With the default size
// of 0, text without a size keeps 0, which lets paragraph and heading see that none was set.
std::vector<Run> Layout::collectRuns(const std::vector<Inline>& inlines, double defaultSize) {
  std::vector<Run> runs;
  auto withDefault = [&](double size) { return size > 0 ? boundedSize(size) : defaultSize; };
  for (const auto& in : inlines) {
    if (const auto* t = in.as<core::Text>()) {
      Run r;
      r.text = cleanText(t->content);
      r.style.font = t->font;
      r.style.bold = t->bold;
      r.style.under = t->under;
      r.style.strike = t->strike;
      r.style.size = withDefault(t->fontSize);
      r.style.color = textColor(t->color);
      r.style.highlight = hexRGB(t->highlight);
      r.style.align = t->align;
      r.style.bg = hexRGB(t->bg);
      runs.push_back(std::move(r));
    } else if (const auto* im = in.as<core::InlineImage>()) {
      auto pic = picture(im->src);
      if (!pic) continue;  // an unreadable inline picture takes no room
      Run r;
      r.picture = pic;
      r.style.size = 12;
      r.imgW = im->width > 0 ? im->width * kPtPerPx : pic->width * kPtPerPx;
      r.imgH = im->height > 0 ? im->height * kPtPerPx : pic->height * kPtPerPx;
      // The two lines above fill a missing side with the picture's natural size; when only one
      // side is given, the other is worked out again from the picture's shape. A 400 by 200
      // picture set to a width of 90 points gets a height of 45.
      if (im->width > 0 && im->height <= 0) r.imgH = r.imgW * pic->height / pic->width;
      if (im->height > 0 && im->width <= 0) r.imgW = r.imgH * pic->width / pic->height;
      // Larger than the text area: shrunk to it, keeping its shape (cairo
      // cannot scale to sizes far beyond a page); a side under a hundredth
      // of a point shows nothing and takes no room.
      const double scale = std::min({1.0, kTextWidth / r.imgW, kTextHeight / r.imgH});
      r.imgW *= scale;
      r.imgH *= scale;
      // The negated form also drops sizes that came out as NaN.
      if (!(r.imgW >= 0.01 && r.imgH >= 0.01)) continue;
      runs.push_back(std::move(r));
    } else if (const auto* raw = in.as<core::RawInline>()) {
      if (raw->kind != "html" || !raw->data.is_object()) continue;
      auto it = raw->data.find("text");
      if (it == raw->data.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) continue;
      Run r;
      r.text = cleanText(it->get<std::string>());
      r.style.size = defaultSize;
      runs.push_back(std::move(r));
    } else if (const auto* h = in.as<core::Hyperlink>()) {
      // Only plain text inside a link is drawn, and it is underlined whatever its own style says.
      for (const auto& sub : h->text) {
        const auto* t = sub.as<core::Text>();
        if (!t) continue;
        Run r;
        r.text = cleanText(t->content);
        r.style.font = t->font;
        r.style.bold = t->bold;
        r.style.size = withDefault(t->fontSize);
        r.style.color = textColor(t->color);
        r.style.under = true;
        runs.push_back(std::move(r));
      }
    } else if (const auto* tr = in.as<core::Track>()) {
      Run r;
      r.text = cleanText(tr->content);
      r.style.font = tr->font;
      r.style.bold = tr->bold;
      r.style.size = withDefault(tr->fontSize);
      r.style.color = textColor(tr->color);
      // Tracked changes stay visible: an insertion is underlined and a deletion struck through,
      // and both take up room on the line.
      r.style.under = tr->track == "insert";
      r.style.strike = tr->track == "delete";
      runs.push_back(std::move(r));
    } else if (const auto* f = in.as<core::FootnoteRef>()) {
      // Recorded even if the document has a footnote section, because that section may come later;
      // run decides at the end whether these texts are needed.
      if (!f->content.empty()) refNotes_.emplace(f->num, f->content);
      Run r;
      r.text = cleanText("[" + std::to_string(f->num) + "]");
      r.style.size = 9;
      runs.push_back(std::move(r));
    }
  }
  return runs;
}

Layout::LineBox Layout::measureLine(const Line& line, double lh) const {
  double textSize = 0, img = 0;
  for (const auto& p : line.pieces) {
    if (p.run->picture) {
      img = std::max(img, pictureHeight(*p.run));
    } else {
      textSize = std::max(textSize, sizeOf(p.run->style));
    }
  }
  // A line without pieces is measured as 12 point text, so it still has a height.
  if (textSize == 0 && img == 0) textSize = 12;
  double base = std::max(lh, 1.2 * textSize);
  // The text's em box sits in the middle of the line; pictures stand on the
  // baseline and push it down when taller.
  double baseline = std::max((base + 0.6 * textSize) / 2, img);
  // With 12 point text and lh 0, base is 14.4, the baseline sits at (14.4 + 7.2) / 2 = 10.8 and
  // the advance is 14.4. A picture 40 high on that line moves the baseline to 40 and the advance
  // to 43.6.
  double advance = std::max(base, baseline + 0.3 * textSize);
  return LineBox{advance, baseline};
}

double Layout::drawLine(const Line& line, double x, double y, double lh) {
  const LineBox box = measureLine(line, lh);
  const double baseline = y + box.baseline;
  std::string text;
  for (const Piece& p : line.pieces) {
    const Run& r = *p.run;
    if (r.picture) {
      const double w = pictureWidth(r), h = pictureHeight(r);
      // The image is placed by its top edge, so its bottom comes to rest on the baseline.
      cv_.image(x, baseline - h, w, h, r.picture);
      x += w;
      continue;
    }
    const Style& st = r.style;
    const double size = sizeOf(st);
    // Groups: consecutive characters drawn in one face; a tab leaves room only.
    const Face* face = nullptr;
    double w = 0;
    text.clear();
    // Draws the characters gathered so far and moves x past them. The highlight goes first because
    // later drawing covers earlier drawing.
    auto flush = [&]() {
      if (text.empty()) return;
      if (st.highlight) cv_.rect(x, y, w, box.advance, *st.highlight, std::nullopt);
      // Bold is the same text drawn twice, once outlined and shifted by 0.6. The advances stay
      // those of the plain face, so bold does not change where lines break.
      if (st.bold) cv_.text(x + 0.6, baseline, text, face, size, st.color, /*outline=*/true);
      cv_.text(x, baseline, text, face, size, st.color);
      if (st.under || st.strike) {
        // Rules are black whatever the text colour, and a twentieth of the size thick: 0.6 at 12
        // points, never under 0.5.
        Stroke s{kBlack, std::max(0.5, size / 20)};
        if (st.under) cv_.line(x, baseline + 0.15 * size, x + w, baseline + 0.15 * size, s);
        if (st.strike) cv_.line(x, baseline - 0.3 * size, x + w, baseline - 0.3 * size, s);
      }
      x += w;
      w = 0;
      text.clear();
    };
    forEachAtom(fonts_, r, p.start, p.end, [&](const Atom& a) {
      // The text before the tab must be drawn before x moves. The gap itself gets neither
      // highlight nor underline.
      if (a.cp == '\t') {
        flush();
        x += a.w;
        return;
      }
      // flush draws with `face`, so it has to run before the new face is stored.
      if (a.face != face) flush();
      face = a.face;
      base::appendUtf8(text, a.cp);
      w += a.w;
    });
    // Style and size belong to this piece, so its last group cannot wait for the next one.
    flush();
  }
  return box.advance;
}

void Layout::flow(LineBreaker& lines, double x, double right, std::string_view align, double lh, double spaceBefore,
                  double spaceAfter) {
  if (spaceBefore > 0) {
    // If the space itself does not fit, it is kept and applied at the top of the new page.
    if (y_ + spaceBefore > kTextBottom) newPage();
    y_ += spaceBefore;
  }
  // Lines are held only until it is known where the paragraph starts: all
  // of them when it fits a page, else those of the room left and two more.
  struct Held {
    Line line;
    double advance;
  };
  std::deque<Held> held;
  const double room = kTextBottom - y_;
  // `need` includes the space after the paragraph, while `text` counts the lines alone.
  double need = spaceAfter, text = 0;
  bool more = true;
  Line l;
  auto hold = [&]() {
    // `more` turns false when the breaker runs out, which tells the code below that `need` is the
    // height of the whole paragraph.
    if (!(more = lines.next(l))) return false;
    const double a = measureLine(l, lh).advance;
    need += a;
    text += a;
    held.push_back(Held{std::move(l), a});
    return true;
  };
  // Stops reading once the paragraph is known to be taller than a page and the lines held overfill
  // the room left. A very long paragraph is thus not held in memory as a whole.
  while (!(need > std::max(room, kTextHeight) && text > room) && hold()) {
  }
  std::size_t firstPage = static_cast<std::size_t>(-1);  // no break inside the paragraph
  if (need > room) {
    // The whole paragraph is known and fits a page, so it moves there in one piece. At the top of
    // a page moving would gain nothing.
    if (!more && need <= kTextHeight) {
      if (!atTop()) newPage();
    } else {
      // Taller than a page: split where the room ends, leaving at least two
      // lines for the next page when more than two fit here.
      std::size_t k = 0;
      double used = 0;
      while (k < held.size() && used + held[k].advance <= room) used += held[k++].advance;
      if (k == 0) k = 1;
      // Reads on until two lines beyond the split are known, or the paragraph ends.
      while (held.size() < k + 2 && hold()) {
      }
      // Avoids a single line alone on the next page. With 10 lines of which 9 fit, k drops from 9
      // to 8 and two lines move over.
      if (!more && held.size() - k < 2 && k > 2) k = held.size() - 2;
      firstPage = k;
    }
  }
  std::size_t i = 0;
  auto draw = [&](const Line& line, double advance) {
    // The planned split forces a page at line firstPage; later lines break wherever they no longer
    // fit. Lines before the split are drawn without this check, as the plan has counted them.
    if (i >= firstPage && (i == firstPage || y_ + advance > kTextBottom) && !atTop()) {
      newPage();
      right = std::min(right, kTextRight);
    }
    y_ += drawLine(line, alignedX(line, x, right, align), y_, lh);
    ++i;
  };
  // Held lines go first to keep the order; the rest are then drawn as they are made, one at a
  // time.
  for (; !held.empty(); held.pop_front()) draw(held.front().line, held.front().advance);
  while (more && lines.next(l)) draw(l, measureLine(l, lh).advance);
  if (spaceAfter > 0) y_ += spaceAfter;
}

double Layout::drawLines(const std::vector<Line>& lines, double x, double right, double y, std::string_view align,
                         double lh) {
  double top = y;
  for (const auto& l : lines) y += drawLine(l, alignedX(l, x, right, align), y, lh);
  return y - top;
}

// ---- blocks -----------------------------------------------------------------

void Layout::run(const core::Document& doc) {
  // Drawing goes to the current page, so one has to exist before the first block.
  newPage();
  for (const auto& b : doc.blocks) place(b);
  // Notes whose text the model holds only in their references are drawn
  // where the readers put the section, after the body: never both.
  if (!sawNotes_ && !refNotes_.empty()) {
    core::FootnoteSection notes;
    // The map is sorted, so the notes come out by number. Their texts can be moved out because
    // nothing reads refNotes_ after this.
    for (auto& [num, content] : refNotes_) {
      core::FootnoteItem item;
      item.num = num;
      core::Text text;
      text.content = std::move(content);
      item.inlines.push_back(core::Inline(std::move(text)));
      notes.items.push_back(std::move(item));
    }
    place(core::Block(std::move(notes)));
  }
  // Runs after the last block, when the number of pages can no longer change.
  if (doc.pageNumber && doc.pageNumber->enabled) pageNumbers(*doc.pageNumber);
}

void Layout::place(const Block& b) {
  // A block may leave the cursor below the text area, for instance through the space after it, and
  // the next one must not start there.
  if (y_ > kTextBottom) newPage();
  if (b.is<core::PageBreak>()) {
    newPage();
    return;
  }
  // Floating is handled here, for blocks of the body. An image inside a list item reaches block
  // directly and is drawn in the normal flow.
  if (const auto* img = b.as<core::Image>(); img && (img->floatSide == "left" || img->floatSide == "right")) {
    floatImage(*img);
    return;
  }
  double x = kMarginLeft, right = kTextRight;
  // The column is chosen when a block starts. Once the cursor is past the picture's bottom the
  // float is dropped and blocks get the full width again.
  if (float_.active && y_ < float_.bottom) {
    x = float_.x;
    right = float_.right;
  } else {
    float_ = Float{};
  }
  block(b, x, right);
  keep_.clear();  // what the block drew is in the canvas now
}

// Picks the drawing method by block type; a type without a branch draws nothing and leaves the
// cursor alone. List items come through here too, with a narrower column.
void Layout::block(const Block& b, double x, double right) {
  if (const auto* p = b.as<core::Paragraph>()) {
    paragraph(*p, x, right);
  } else if (const auto* h = b.as<core::Heading>()) {
    heading(*h, x, right);
  } else if (const auto* l = b.as<core::BulletList>()) {
    bulletList(*l, x, right);
  } else if (const auto* c = b.as<core::CodeBlock>()) {
    codeBlock(*c, x, right);
  } else if (const auto* m = b.as<core::Math>()) {
    mathBlock(*m, x, right);
  } else if (const auto* img = b.as<core::Image>()) {
    imageBlock(*img, x, right);
  } else if (const auto* t = b.as<core::Table>()) {
    table(*t, x, right);
  } else if (const auto* tb = b.as<core::Textbox>()) {
    textbox(*tb, x, right);
  } else if (const auto* r = b.as<core::RawBlock>()) {
    rawBlock(*r, x, right);
  } else if (const auto* f = b.as<core::FootnoteSection>()) {
    footnotes(*f, x, right);
  } else if (b.is<core::PageBreak>()) {
    newPage();
  }
}

void Layout::paragraph(const core::Paragraph& p, double x, double right) {
  // Skipped while y_ is 51 or less, so a paragraph already that high on a page does not leave a
  // blank one behind.
  if (propIsTrue(p.props, "pageBreakBefore") && y_ > 51) newPage();
  ParaMetrics m = paragraphMetrics(p.props, 11);
  // keep_ is a deque, so this reference stays good while later calls add more runs at its end.
  auto& runs = keep_.emplace_back(collectRuns(p.inlines));
  if (runs.empty()) {
    // A paragraph without content still takes 18 points plus its spacing.
    y_ += m.spaceBefore + m.spaceAfter + 18;
    return;
  }
  double lh = m.lineHeight;
  if (lh <= 0) {
    double largest = 0;
    for (const auto& r : runs) largest = std::max(largest, r.style.size);
    // Runs of 10 and 14 points give 16.8. With no size set the result is 14, which measureLine
    // raises to the 14.4 that default 12 point text needs.
    lh = largest > 0 ? 1.2 * largest : 14;
  }
  flow(runs, x, right, p.align, lh, m.spaceBefore, m.spaceAfter);
}

// Levels outside 1-6 count as the nearest of them, as the .docx writer writes them.
double headingSize(std::int64_t level) {
  // Levels 1, 2 and 3 give 21, 18 and 15 points; from level 4 on the lower limit of 12 holds.
  return std::max<double>(12, 24 - 3 * static_cast<double>(std::clamp<std::int64_t>(level, 1, 6)));
}

void Layout::heading(const core::Heading& h, double x, double right) {
  if (propIsTrue(h.props, "pageBreakBefore") && y_ > 51) newPage();
  auto& runs = keep_.emplace_back(collectRuns(h.inlines));
  if (runs.empty()) {
    y_ += 18;
    return;
  }
  // The first run's own size, or else the one for the level, fills in the runs without a size. It
  // is also the base for line height multiples.
  double d = runs.front().style.size > 0 ? runs.front().style.size : headingSize(h.level);
  for (auto& r : runs) {
    r.style.bold = true;
    if (r.style.size <= 0) r.style.size = d;
  }
  ParaMetrics m = paragraphMetrics(h.props, d);
  double lh = m.lineHeight > 0 ? m.lineHeight : d * 1.2;
  flow(runs, x, right, h.align, lh, m.spaceBefore, m.spaceAfter);
}

// Ordered lists count from their `start` (1 when it is not set).
std::string listMarker(const core::BulletList& l, std::size_t i) {
  if (!l.ordered) return "• ";
  const std::int64_t first = l.start != 0 ? l.start : 1;
  const auto step = static_cast<std::int64_t>(std::min<std::size_t>(i, INT64_MAX));
  // Stops at the largest value instead of overflowing. Normally start 3 and index 2 give 5,
  // written "5. " or, in the references style, "[5] ".
  const std::int64_t n = first > 0 && step > INT64_MAX - first ? INT64_MAX : first + step;
  if (l.style == "references") return "[" + std::to_string(n) + "] ";
  return std::to_string(n) + ". ";
}

void Layout::bulletList(const core::BulletList& l, double x, double right) {
  const double ix = x + 20, iright = right - 20;
  for (std::size_t i = 0; i < l.items.size(); ++i) {
    const auto& item = l.items[i];
    bool markerDrawn = false;
    // For items that do not open with a paragraph: the marker then gets a line of its own above
    // the block.
    auto drawMarkerLine = [&]() {
      auto& runs = keep_.emplace_back();
      runs.push_back(marker(listMarker(l, i)));
      flow(runs, ix, iright, "", 0, 0, 0);
      markerDrawn = true;
    };
    for (const auto& b : item) {
      if (const auto* p = b.as<core::Paragraph>()) {
        auto& runs = keep_.emplace_back();
        // The marker joins the runs of the item's first paragraph, so both share a line. Later
        // paragraphs of the item go without one.
        if (!markerDrawn) runs.push_back(marker(listMarker(l, i)));
        auto more = collectRuns(p->inlines);
        runs.insert(runs.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        markerDrawn = true;
        if (runs.empty()) continue;
        flow(runs, ix, iright, "", 0, 0, 0);
      } else {
        if (!markerDrawn) drawMarkerLine();
        if (const auto* sub = b.as<core::BulletList>()) {
          // Gets `right`, not `iright`, because the nested list takes its own 20 points off. The
          // left indent therefore adds up with depth while the right one does not.
          bulletList(*sub, ix, right);
        } else {
          block(b, ix, iright);
        }
      }
    }
    // An item without any blocks still shows its marker.
    if (!markerDrawn) drawMarkerLine();
  }
}

void Layout::codeBlock(const core::CodeBlock& c, double x, double right) {
  if (right <= 0) right = kTextWidth;
  constexpr double kSize = 10, kLine = 14;
  // Split at line feeds, then wrap long lines at the box's inner width.
  auto& runs = keep_.emplace_back();
  std::vector<Line> lines;
  const std::string text = cleanText(c.code);
  std::size_t start = 0;
  while (true) {
    std::size_t nl = text.find('\n', start);
    Run r;
    r.text = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    r.style.font = "mono";
    r.style.size = kSize;
    runs.push_back(std::move(r));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  // Wrap each source line separately (blank lines keep their height).
  for (const auto& r : runs) {
    // Wrapping waits until the split above has finished, because lines point into `runs` and a
    // further push_back could move its elements.
    if (r.text.empty()) {
      lines.push_back(Line{});
      continue;
    }
    // 10 is the padding of 5 on both sides. Breaking at any character keeps long code inside the
    // box.
    LineBreaker breaker(fonts_, std::span<const Run>(&r, 1), right - x - 10, true);
    for (Line l; breaker.next(l);) lines.push_back(std::move(l));
  }
  std::size_t i = 0;
  while (i < lines.size()) {
    if (y_ + 10 + kLine > kTextBottom && !atTop()) newPage();
    // The lower limit of 1 makes sure that each pass takes a line. With 100 points left, floor(90
    // / 14) = 6 lines fit, in a box of 6 * 14 + 10 = 94.
    std::size_t fit = static_cast<std::size_t>(std::max(1.0, std::floor((kTextBottom - y_ - 10) / kLine)));
    std::size_t k = std::min(fit, lines.size() - i);
    cv_.rect(x, y_, right - x, kLine * static_cast<double>(k) + 10, Color{240, 240, 240}, std::nullopt);
    for (std::size_t j = 0; j < k; ++j) {
      double top = y_ + 5 + kLine * static_cast<double>(j);
      const Line& l = lines[i + j];
      double lx = x + 5;
      std::string s;
      const Face* f = nullptr;
      double gx = lx;
      for (const Piece& p : l.pieces) {
        forEachAtom(fonts_, *p.run, p.start, p.end, [&](const Atom& a) {
          if (!f) f = a.face;
          // Text is gathered while the face stays the same. lx follows each character and gx marks
          // where the gathered text starts, so gx is set again after a change of face or a tab.
          if (a.face != f || a.cp == '\t') {
            if (!s.empty()) cv_.text(gx, top + 10.5, s, f, kSize, kBlack);
            s.clear();
            gx = lx;
            f = a.face;
          }
          if (a.cp != '\t') base::appendUtf8(s, a.cp);
          lx += a.w;
          if (a.cp == '\t') gx = lx;
        });
      }
      if (!s.empty()) cv_.text(gx, top + 10.5, s, f, kSize, kBlack);
    }
    y_ += kLine * static_cast<double>(k) + 10;
    i += k;
    // Lines left over mean the page is full, so the next box starts on a new one.
    if (i < lines.size()) newPage();
  }
}

void Layout::mathBlock(const core::Math& m, double x, double right) {
  // The formula's LaTeX source, so it stays readable.
  auto& runs = keep_.emplace_back();
  Run r;
  r.text = cleanText(m.formula);
  r.style.font = "mono";
  r.style.size = 11;
  runs.push_back(std::move(r));
  // Line height 0 leaves the height to measureLine, which makes it 1.2 * 11 = 13.2 points.
  flow(runs, x, right, "center", 0, 4, 4);
}

Layout::PictureSize Layout::pictureSize(const core::Image& img, const Picture* pic, double maxW) const {
  double w = img.width * kPtPerPx, h = img.height * kPtPerPx;
  if (pic) {
    const double aspect = static_cast<double>(pic->height) / pic->width;
    // No size given means the natural one; a single side sets the other through the picture's
    // shape; two sides are taken as they are, even if that stretches the picture.
    if (w <= 0 && h <= 0) {
      w = pic->width * kPtPerPx;
      h = pic->height * kPtPerPx;
    } else if (w <= 0) {
      w = h / aspect;
    } else if (h <= 0) {
      h = w * aspect;
    }
  } else {
    // Without a picture these defaults size the grey box that drawPicture shows instead.
    if (w <= 0) w = 200;
    if (h <= 0) h = 100;
  }
  // Pictures larger than the text area shrink to it, keeping their shape.
  double scale = 1;
  if (maxW > 0 && w > maxW) scale = maxW / w;
  // Tested on the height after the width limit, so it can only make the scale smaller. A picture
  // of 800 by 300 with maxW 400 gets scale 0.5 and becomes 400 by 150.
  if (h * scale > kTextHeight) scale = kTextHeight / h;
  return PictureSize{w * scale, h * scale};
}

std::string shortSource(std::string_view src) {
  constexpr std::size_t kMax = 60;
  // Counted in characters, not bytes, so the cut cannot fall inside a UTF-8 sequence. It keeps
  // long data URIs from filling the page.
  std::u32string s = cleanText32(src);
  if (s.size() <= kMax) return base::encodeUtf8(s);
  return base::encodeUtf8(s.substr(0, kMax)) + "…";
}

void Layout::drawPicture(const core::Image& img, const Picture* pic, double x, double y, PictureSize sz) {
  if (pic) {
    // A non-null `pic` must come from picture(img.src), which has stored it in the map; at would
    // throw for a source that was not loaded that way.
    cv_.image(x, y, sz.w, sz.h, pictures_.at(img.src));
    return;
  }
  cv_.rect(x, y, sz.w, sz.h, Color{220, 220, 220}, std::nullopt);
  std::string label = "[Image: " + shortSource(img.src) + "]";
  std::u32string text = cleanText32(label);
  double tx = x + 10;
  // One label may need several faces, so it is drawn part by part, with tx moving on by the width
  // of each.
  fonts_.segment(fonts_.song(), text, [&](const Face* f, std::u32string_view part) {
    cv_.text(tx, y + sz.h / 2 + 4, base::encodeUtf8(part), f, 10, kBlack);
    tx += Canvas::measure(f, 10, part);
  });
}

void Layout::imageBlock(const core::Image& img, double x, double right) {
  auto pic = picture(img.src);
  PictureSize sz = pictureSize(img, pic.get(), right - x);
  // Comes before drawing because it may change y_, which the next line uses.
  fitOrBreak(sz.h);
  drawPicture(img, pic.get(), x, y_, sz);
  y_ += sz.h + 10;
  // The caption is flowed after the picture has taken its room, so it can land on the next page.
  if (!img.caption.empty()) {
    auto& runs = keep_.emplace_back(collectRuns(img.caption, 10));
    if (!runs.empty()) flow(runs, x, right, "center", 0, 0, 6);
  }
}

void Layout::floatImage(const core::Image& img) {
  auto pic = picture(img.src);
  PictureSize sz = pictureSize(img, pic.get(), kTextWidth / 2);
  fitOrBreak(sz.h);
  const bool left = img.floatSide == "left";
  const double x = left ? kMarginLeft : kTextRight - sz.w;
  drawPicture(img, pic.get(), x, y_, sz);
  // y_ stays at the picture's top, so the next blocks start beside it. A left picture 100 wide
  // moves their left edge 108 points in from the margin, 8 of them as a gap.
  float_.active = true;
  float_.x = left ? kMarginLeft + sz.w + 8 : kMarginLeft;
  float_.right = left ? kTextRight : x - 8;
  float_.bottom = std::min(y_ + sz.h + 8, kTextBottom);
}

// ---- tables -----------------------------------------------------------------

std::vector<double> columnWidths(const core::Table& t, std::size_t n, double avail) {
  // Even shares, used when no positive width is given. `n` must be at least 1.
  std::vector<double> w(n, avail / static_cast<double>(n));
  if (t.width.empty()) return w;
  double sum = 0;
  for (double v : t.width)
    if (v > 0) sum += v;
  if (sum <= 0) return w;
  std::vector<double> weight(n);
  double total = 0;
  for (std::size_t k = 0; k < n; ++k) {
    double v = t.width[k % t.width.size()];
    // Widths are relative weights, repeated when there are fewer than columns. A width of 0 or
    // less gets the sum divided by the number of entries: {2, 0, 4} becomes 2, 2, 4, which over
    // 400 points makes 100, 100 and 200.
    weight[k] = v > 0 ? v : sum / static_cast<double>(t.width.size());
    total += weight[k];
  }
  for (std::size_t k = 0; k < n; ++k) w[k] = weight[k] / total * avail;
  return w;
}

void Layout::table(const core::Table& t, double x, double right) {
  if (t.rows.empty()) return;
  // Columns: the widest row, spans counted.
  std::size_t n = 1;
  for (const auto& row : t.rows) {
    std::size_t s = 0;
    for (const auto& c : row) s += static_cast<std::size_t>(std::max<std::int64_t>(1, c.colSpan));
    n = std::max(n, s);
  }
  const double avail = right - x > 0 ? right - x : kTextWidth;
  const std::vector<double> widths = columnWidths(t, n, avail);
  // Column edges: column k lies between colX[k] and colX[k + 1], so a spanning cell's width is one
  // subtraction.
  std::vector<double> colX(n + 1, x);
  for (std::size_t k = 0; k < n; ++k) colX[k + 1] = colX[k] + widths[k];
  const Stroke stroke{kBlack, t.border > 0 ? t.border : 0.5};

  // Placement with a column cursor: columns covered by a row span from above
  // hold no cell in the model, so the cursor steps over them.
  struct Placed {
    const core::TableCell* cell;
    std::size_t row, col, span, rows;
    std::vector<ContentLine> lines;
  };
  std::vector<Placed> placed;
  // For each column, how many further rows a cell from above still covers. A rowSpan of 3 in row 0
  // sets 2, so rows 1 and 2 step over the column and row 3 can use it again.
  std::vector<std::int64_t> pending(n, 0);
  const std::size_t nrows = t.rows.size();
  for (std::size_t j = 0; j < nrows; ++j) {
    std::size_t c = 0;
    for (const auto& cell : t.rows[j]) {
      while (c < n && pending[c] > 0) {
        --pending[c];
        ++c;
      }
      // Columns covered from above can push a row past the last column; cells that find no place
      // are left out.
      if (c >= n) break;
      // Spans are cut to the columns left here and to the rows left below, so later indexing into
      // colX and h stays in range.
      std::size_t span = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(1, cell.colSpan)), n - c);
      std::size_t rows = static_cast<std::size_t>(std::max<std::int64_t>(1, cell.rowSpan));
      rows = std::min(rows, nrows - j);
      if (rows > 1)
        for (std::size_t k = c; k < c + span; ++k) pending[k] = static_cast<std::int64_t>(rows) - 1;
      placed.push_back(Placed{&cell, j, c, span, rows, {}});
      // Moves past the columns just marked, so that this row does not use up their count.
      c += span;
    }
    // Covered columns to the right of the row's last cell must count down as well, or they would
    // stay covered one row too long.
    for (; c < n; ++c)
      if (pending[c] > 0) --pending[c];
  }

  // Heights: each row as tall as its tallest single-row cell; a spanning cell
  // taller than its rows grows the last of them.
  constexpr double kMinRow = 9 * 1.4 + 4;
  std::vector<double> h(nrows, kMinRow);
  for (auto& p : placed) {
    // Leaves 2 points of padding on both sides, matching the offsets used when the content is
    // drawn.
    const double w = colX[p.col + p.span] - colX[p.col] - 4;
    // Blocks take precedence; the inlines are laid out only when a cell has none. A first text
    // with its own alignment then overrides the cell's.
    if (!p.cell->blocks.empty()) {
      contentLines(p.cell->blocks, w, 9, 0, p.lines);
    } else if (!p.cell->inlines.empty()) {
      auto& runs = keep_.emplace_back(collectRuns(p.cell->inlines, 9));
      std::string align = p.cell->align;
      for (const auto& in : p.cell->inlines)
        if (const auto* tx = in.as<core::Text>(); tx && !tx->align.empty()) {
          align = tx->align;
          break;
        }
      for (auto& l : wrap(runs, w)) p.lines.push_back(ContentLine{std::move(l), 0, align});
    }
    if (p.rows == 1) h[p.row] = std::max(h[p.row], contentHeight(p.lines) + 4);
  }
  // A second pass, because it needs the final heights of the rows. A cell spanning two rows of 20
  // that needs 60 adds 20 to the last row, making it 40.
  for (const auto& p : placed) {
    if (p.rows <= 1) continue;
    double have = 0;
    for (std::size_t r = p.row; r < p.row + p.rows; ++r) have += h[r];
    double need = contentHeight(p.lines) + 4;
    // Taller than a page: its first row grows, and is split over pages
    // with the cell's lines.
    if (need > have) h[need > kTextHeight ? p.row : p.row + p.rows - 1] += need - have;
  }

  // Rows break between pages. A row that fits a page moves whole to the next
  // one; a taller row is split line by line: each of its pages holds the
  // next lines of every cell that fit there. Pages are planned first, so a
  // spanning cell knows where its rows land.
  struct Segment {
    int page;
    double top, height;
    std::vector<std::pair<std::size_t, std::size_t>> lines;  // per cell of the row: its lines here
  };
  // rowCells[j] is the first placed cell of row j and rowCells[j + 1] the end of that row's cells.
  // A row with no cells of its own takes the start of the row after it: with two cells in rows 0
  // and 2 and none in row 1 this holds 0, 2, 2, 4.
  std::vector<std::size_t> rowCells(nrows + 1, placed.size());  // placed cells are in row order
  for (std::size_t i = placed.size(); i-- > 0;) rowCells[placed[i].row] = i;
  for (std::size_t j = nrows; j-- > 0;) rowCells[j] = std::min(rowCells[j], rowCells[j + 1]);
  std::vector<std::vector<Segment>> segments(nrows);
  {
    // A trial run: yy and pg stand for the cursor and the page, and nothing is drawn in this
    // block.
    double yy = y_;
    int pg = cv_.currentPage();
    for (std::size_t j = 0; j < nrows; ++j) {
      const std::size_t first = rowCells[j], count = rowCells[j + 1] - first;
      if (h[j] <= kTextHeight) {
        if (yy + h[j] > kTextBottom && yy > kMarginTop + 1) {
          ++pg;
          yy = kMarginTop;
        }
        Segment seg{pg, yy, h[j], {}};
        for (std::size_t c = 0; c < count; ++c) seg.lines.emplace_back(0, placed[first + c].lines.size());
        segments[j].push_back(std::move(seg));
        yy += h[j];
        continue;
      }
      // For every cell of the row, the first line not yet given to a page.
      std::vector<std::size_t> next(count, 0);
      while (true) {
        const bool atPageTop = yy <= kMarginTop + 1;
        Segment seg{pg, yy, 0, {}};
        double used = 0;
        std::size_t taken = 0;
        bool done = true;
        for (std::size_t c = 0; c < count; ++c) {
          const auto& lines = placed[first + c].lines;
          std::size_t k = next[c];
          double cell = 0;
          while (k < lines.size()) {
            const double adv = measureLine(lines[k].line, 0).advance;
            // At the top of a page a cell always places a line, so the row goes on.
            if (yy + 2 + cell + adv + 2 > kTextBottom && !(atPageTop && k == next[c])) break;
            cell += adv;
            ++k;
          }
          seg.lines.emplace_back(next[c], k);
          taken += k - next[c];
          next[c] = k;
          used = std::max(used, cell);
          if (k < lines.size()) done = false;
        }
        if (taken == 0 && !done && !atPageTop) {  // nothing fits the room left here
          for (std::size_t c = 0; c < count; ++c) next[c] = seg.lines[c].first;
          // The same lines are tried again on the next page. There a cell with lines left takes at
          // least one, so the loop ends.
          ++pg;
          yy = kMarginTop;
          continue;
        }
        // The last part is as tall as its text, within the minimum. Earlier parts reach down to
        // the end of the page so that their borders do too, or further if a single line is taller
        // than that.
        seg.height = done ? std::max(kMinRow, used + 4) : std::max(kTextBottom - yy, used + 4);
        yy += seg.height;
        segments[j].push_back(std::move(seg));
        if (done) break;
        ++pg;
        yy = kMarginTop;
      }
    }
  }
  // The height of a spanning cell's box on `page` below row j: its later
  // rows, as far as they stand on that page.
  auto spanBelow = [&](const Placed& p, std::size_t j, int page) {
    double extra = 0;
    // Ends at the first row that starts on another page.
    for (std::size_t r = j + 1; r < p.row + p.rows && segments[r].front().page == page; ++r) {
      extra += segments[r].front().height;
      // A split row continues on later pages, so nothing below it can stand on this one.
      if (segments[r].size() > 1) break;
    }
    return extra;
  };
  // The header colour wins. Otherwise the first text with a non-empty background decides, and if
  // that does not read as a colour the cell stays unfilled.
  auto cellFill = [](const core::TableCell& cell) -> std::optional<Color> {
    if (cell.isHeader) return Color{225, 230, 240};
    for (const auto& in : cell.inlines)
      if (const auto* tx = in.as<core::Text>(); tx && !tx->bg.empty()) return hexRGB(tx->bg);
    return std::nullopt;
  };
  for (std::size_t j = 0; j < nrows; ++j) {
    for (std::size_t s = 0; s < segments[j].size(); ++s) {
      const Segment& seg = segments[j][s];
      const bool last = s + 1 == segments[j].size();
      // The plan goes forward one page at a time, so a single new page reaches the planned one.
      // newPage resets y_, which is why the planned top is set after it.
      if (seg.page != cv_.currentPage()) newPage();
      y_ = seg.top;
      for (std::size_t c = 0; c < seg.lines.size(); ++c) {
        const Placed& p = placed[rowCells[j] + c];
        const double left = colX[p.col], cellRight = colX[p.col + p.span];
        // One box per page the cell's rows reach; its text goes with its row.
        const double boxH = seg.height + (last ? spanBelow(p, j, seg.page) : 0);
        cv_.rect(left, y_, cellRight - left, boxH, cellFill(*p.cell), stroke);
        drawContent(p.lines, seg.lines[c].first, seg.lines[c].second, left + 2, cellRight - 2, y_ + 2);
      }
      // Continuations of spanning cells that began on an earlier page.
      const int before = s > 0 ? segments[j][s - 1].page : (j > 0 ? segments[j - 1].back().page : seg.page);
      // On the same page as the part before, the spanning cell's box already reaches down to here.
      if (j == 0 || seg.page == before) continue;
      for (const auto& p : placed) {
        if (p.rows <= 1 || p.row >= j || p.row + p.rows <= j) continue;
        const double boxH = seg.height + (last ? spanBelow(p, j, seg.page) : 0);
        // A border alone: the cell's text was placed with its first row and is not repeated.
        cv_.rect(colX[p.col], y_, colX[p.col + p.span] - colX[p.col], boxH, std::nullopt, stroke);
      }
    }
    // Leaves the cursor under the row, and after the last row under the table.
    y_ = segments[j].back().top + segments[j].back().height;
  }
}

void Layout::contentLines(const std::vector<Block>& blocks, double width, double defaultSize, double indent,
                          std::vector<ContentLine>& out, int depth) {
  // Blocks nested more than 20 levels deep are left out, which bounds the recursion.
  if (depth > 20) return;
  auto addRuns = [&](std::vector<Run> runs, std::string align, bool keepEmpty) {
    // Parked in keep_ before wrapping, because the lines point at these runs and outlive this
    // call.
    auto& kept = keep_.emplace_back(std::move(runs));
    auto lines = wrap(kept, width - indent);
    // An empty paragraph is wrapped as a single space, so it keeps the height of a line.
    if (lines.empty() && keepEmpty) {
      auto& blank = keep_.emplace_back();
      Run r;
      r.text = " ";
      r.style.size = defaultSize;
      blank.push_back(std::move(r));
      lines = wrap(blank, width - indent);
    }
    for (auto& l : lines) out.push_back(ContentLine{std::move(l), indent, align});
  };
  auto textRun = [&](std::string_view s, const char* font) {
    Run r;
    r.text = cleanText(s);
    r.style.font = font;
    r.style.size = defaultSize;
    return r;
  };
  for (const auto& b : blocks) {
    if (const auto* p = b.as<core::Paragraph>()) {
      addRuns(collectRuns(p->inlines, defaultSize), p->align, true);
    } else if (const auto* h = b.as<core::Heading>()) {
      auto runs = collectRuns(h->inlines, defaultSize);
      for (auto& r : runs) r.style.bold = true;
      addRuns(std::move(runs), h->align, true);
    } else if (const auto* l = b.as<core::BulletList>()) {
      for (std::size_t i = 0; i < l->items.size(); ++i) {
        bool first = true;
        for (const auto& ib : l->items[i]) {
          if (const auto* p = ib.as<core::Paragraph>()) {
            std::vector<Run> runs;
            if (first) {
              Run m = marker(listMarker(*l, i));
              m.style.size = defaultSize;
              runs.push_back(std::move(m));
            }
            auto more = collectRuns(p->inlines, defaultSize);
            runs.insert(runs.end(), more.begin(), more.end());
            addRuns(std::move(runs), "", false);
          } else {
            // The list makes a temporary copy of the block. That is enough, since the lines refer
            // to runs in keep_ and not to the block.
            contentLines({ib}, width, defaultSize, indent + 12, out, depth + 1);
          }
          first = false;
        }
      }
    } else if (const auto* c = b.as<core::CodeBlock>()) {
      addRuns({textRun(c->code, "mono")}, "", false);
    } else if (const auto* m = b.as<core::Math>()) {
      addRuns({textRun(m->formula, "mono")}, "", false);
    } else if (const auto* t = b.as<core::Table>()) {
      for (const auto& row : t->rows) {
        std::vector<Run> runs;
        for (const auto& cell : row) {
          // A nested table becomes text, one paragraph per row with its cells parted by bars. No
          // bar is written while the row has no runs yet.
          if (!runs.empty()) runs.push_back(textRun(" | ", ""));
          if (!cell.blocks.empty()) {
            std::vector<ContentLine> sub;
            // The huge width keeps lines whole here; the real wrapping happens when the joined row
            // goes through addRuns.
            contentLines(cell.blocks, 1e9, defaultSize, 0, sub, depth + 1);
            for (const auto& sl : sub)
              for (const Piece& p : sl.line.pieces) {
                if (p.run->picture) continue;
                forEachAtom(fonts_, *p.run, p.start, p.end, [&](const Atom& a) {
                  // A piece may cover just part of its run, so the characters are copied one by
                  // one, each as a run with the original style.
                  Run r;
                  r.style = p.run->style;
                  base::appendUtf8(r.text, a.cp);
                  runs.push_back(std::move(r));
                });
              }
          } else {
            auto more = collectRuns(cell.inlines, defaultSize);
            runs.insert(runs.end(), more.begin(), more.end());
          }
        }
        addRuns(std::move(runs), "", false);
      }
    } else if (const auto* img = b.as<core::Image>()) {
      auto pic = picture(img->src);
      std::vector<Run> runs;
      if (pic) {
        // Sized to the room after the indent, so that the picture fits on a line of its own.
        PictureSize sz = pictureSize(*img, pic.get(), width - indent);
        Run r;
        r.picture = pic;
        r.imgW = sz.w;
        r.imgH = sz.h;
        runs.push_back(std::move(r));
      } else {
        runs.push_back(textRun("[Image: " + shortSource(img->src) + "]", ""));
      }
      addRuns(std::move(runs), img->align, false);
    } else if (const auto* tb = b.as<core::Textbox>()) {
      contentLines(tb->blocks, width, defaultSize, indent, out, depth + 1);
    } else if (const auto* f = b.as<core::FootnoteSection>()) {
      // Notes drawn inside a cell or a text box count as the document's section, so run does not
      // add another one.
      if (!f->items.empty()) sawNotes_ = true;
      for (const auto& item : f->items) {
        std::vector<Run> runs{textRun("[" + std::to_string(item.num) + "] ", "")};
        auto more = collectRuns(item.inlines, defaultSize);
        runs.insert(runs.end(), more.begin(), more.end());
        addRuns(std::move(runs), "", false);
      }
    }
  }
}

void Layout::drawContent(const std::vector<ContentLine>& lines, std::size_t from, std::size_t to, double x,
                         double right, double y) {
  // The range lets a split table row draw just the lines that belong on the current page.
  for (std::size_t i = from; i < to; ++i) {
    const ContentLine& l = lines[i];
    double lx = x + l.indent;
    y += drawLine(l.line, alignedX(l.line, lx, right, l.align), y, 0);
  }
}

// ---- text boxes, slides, notes ---------------------------------------------

std::vector<double> dashFor(std::string_view lineStyle) {
  if (lineStyle == "dot") return {1, 2};
  if (lineStyle == "dash") return {4, 2};
  if (lineStyle == "dashDot") return {5, 2, 1, 2};
  return {};
}

void Layout::textbox(const core::Textbox& t, double x, double right) {
  double width = t.width > 0 ? t.width * kPtPerPx : (t.w > 0 ? t.w * kPtPerCm : 342);
  // Kept within the column, but a column narrower than 50 points counts as 50.
  width = std::min(width, std::max(50.0, right - x));
  std::vector<ContentLine> lines;
  contentLines(t.blocks, width - 8, 12, 0, lines);
  // The 12 is 6 points of padding above and below; the 8 taken off the width above is 4 on either
  // side.
  double height = t.h > 0 ? t.h * kPtPerCm : contentHeight(lines) + 12;
  height = std::max(height, 50.0);
  // A box taller than a page starts where it is, because a new page could not hold it either.
  if (height <= kTextHeight) fitOrBreak(height);
  Stroke stroke{hexRGB(t.borderColor).value_or(kBlack), t.borderW > 0 ? t.borderW : 0.5, dashFor(t.lineStyle), 0};
  double radius = 0;
  // A rounded box without a positive radius gets 8 points; other shapes keep square corners.
  if (t.shape == "roundRect") radius = t.radius * kPtPerPx > 0 ? t.radius * kPtPerPx : 8;
  cv_.rect(x, y_, width, height, hexRGB(t.bgColor), stroke, radius);
  drawContent(lines, x + 4, x + width - 4, y_ + 6);
  y_ += height + 8;
}

// Gives nothing for a missing, non-numeric or infinite value, so the caller can tell that apart
// from a real 0.
std::optional<double> emu(const Json& shape, const char* key) {
  auto it = shape.find(key);
  if (it == shape.end() || !it->is_number()) return std::nullopt;
  double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Unlike propStr this does not check that `o` is an object; the callers have done so.
std::string strOf(const Json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

void Layout::rawBlock(const core::RawBlock& r, double x, double right) {
  if (r.kind != "slide" || !r.data.is_object()) return;
  auto it = r.data.find("shapes");
  if (it == r.data.end()) return;
  Json shapes;
  if (it->is_array()) {
    shapes = *it;
  } else if (it->is_string()) {
    // With exceptions turned off, bad JSON comes back as a discarded value, which is not an array
    // and ends the block here.
    shapes = Json::parse(it->get<std::string>(), nullptr, false);
    if (!shapes.is_array()) return;
  } else {
    return;
  }
  double pageW = emu(r.data, "pageW").value_or(0), pageH = emu(r.data, "pageH").value_or(0);
  if (pageW <= 0) pageW = 12192000;
  if (pageH <= 0) pageH = 6858000;
  // The slide fills the content width.
  const double width = right - x > 0 ? right - x : kTextWidth;
  double scale = width / pageW;
  // Slides too tall for a page are scaled by height instead, so fitOrBreak can keep any slide on
  // one page.
  if (pageH * scale > kTextHeight) scale = kTextHeight / pageH;
  const double slideW = pageW * scale, slideH = pageH * scale;
  fitOrBreak(slideH);
  const double ox = x, oy = y_;
  cv_.rect(ox, oy, slideW, slideH, std::nullopt, Stroke{Color{200, 200, 200}, 0.5});
  // Shapes are drawn in the order of the array, so later ones cover earlier ones.
  for (const auto& s : shapes) {
    if (!s.is_object()) continue;
    auto sx = emu(s, "x"), sy = emu(s, "y"), cx = emu(s, "cx"), cy = emu(s, "cy");
    // A shape missing any of its four measures cannot be placed and is skipped.
    if (!sx || !sy || !cx || !cy) continue;
    double bx = ox + *sx * scale, by = oy + *sy * scale, bw = *cx * scale, bh = *cy * scale;
    if (bw <= 0) bw = 50;
    if (bh <= 0) bh = 20;
    const std::string kind = strOf(s, "kind");
    if (kind == "pic") {
      auto pic = picture(strOf(s, "img"));
      if (pic) cv_.image(bx, by, bw, bh, pic);
      // Pictures end here, so a fill or text set on one is not drawn, and an unreadable picture
      // leaves its place empty.
      continue;
    }
    if (kind != "rect" && kind != "text") continue;
    if (auto fill = hexRGB(strOf(s, "fill"))) cv_.rect(bx, by, bw, bh, *fill, std::nullopt);
    const std::string text = strOf(s, "text");
    if (text.empty()) continue;
    double size = 12;
    if (auto sp = s.find("sizePt"); sp != s.end() && sp->is_number() && sp->get<double>() > 0)
      size = sp->get<double>();
    auto& runs = keep_.emplace_back();
    Run run;
    run.text = cleanText(text);
    // 12700 slide units make a point. On the default page, 960 points wide, drawn 480 wide, 12
    // point text comes out at 6. The size is bounded again after scaling because a small slide can
    // push it under the lower limit.
    run.style.size = boundedSize(boundedSize(size) * scale * 12700);  // points on the slide to points here
    run.style.color = textColor(strOf(s, "color"));
    runs.push_back(std::move(run));
    drawLines(wrap(runs, bw - 4), bx + 2, bx + bw - 2, by + 2, strOf(s, "align"), 0);
  }
  y_ = oy + slideH + 10;
}

void Layout::footnotes(const core::FootnoteSection& f, double x, double right) {
  if (f.items.empty()) return;
  sawNotes_ = true;
  // Asks for 30 points so that the rule is not drawn at the very foot of a page.
  fitOrBreak(30);
  y_ += 6;
  cv_.line(x, y_, x + 120, y_, Stroke{kBlack, 0.5});
  y_ += 4;
  for (const auto& item : f.items) {
    auto& runs = keep_.emplace_back();
    Run num;
    num.text = cleanText("[" + std::to_string(item.num) + "] ");
    num.style.size = 9;
    runs.push_back(std::move(num));
    auto more = collectRuns(item.inlines, 9);
    runs.insert(runs.end(), more.begin(), more.end());
    // Each note flows as a paragraph of its own and may move to another page, with 2 points after
    // it.
    flow(runs, x, right, "", 0, 0, 2);
  }
}

void Layout::pageNumbers(const core::PageNumberConfig& cfg) {
  int total = cv_.pageCount();
  if (total < 1) total = 1;
  for (int n = 1; n <= total; ++n) {
    // Goes back to pages that are already drawn, so this must come after everything that relies on
    // the current page.
    cv_.setPage(n);
    std::u32string text = cleanText32(pageNumberText(cfg.format, n, total));
    double w = 0;
    // The text is measured in full before any of it is drawn, because the starting x of centred
    // and right-aligned numbers depends on the width.
    fonts_.segment(fonts_.song(), text, [&](const Face* f, std::u32string_view part) {
      w += Canvas::measure(f, 10, part);
    });
    // Centred on the sheet, not on the text area. Left and right use the text margins.
    double x = (kA4Width - w) / 2;
    if (cfg.align == "left") x = kMarginLeft;
    if (cfg.align == "right") x = kTextRight - w;
    fonts_.segment(fonts_.song(), text, [&](const Face* f, std::u32string_view part) {
      cv_.text(x, kPageNumberTop + 8, base::encodeUtf8(part), f, 10, kBlack);
      x += Canvas::measure(f, 10, part);
    });
  }
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  std::size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Steps past the inserted text, so a replacement that contains `from` is not replaced again.
    // `from` must not be empty, as an empty string matches at every position.
    pos += to.size();
  }
}

}  // namespace

// An empty format gives the bare number. "Page {n} of {total}" with 2 and 5 gives "Page 2 of 5",
// and a total under 1 is written as "-".
std::string pageNumberText(std::string_view format, int n, int total) {
  if (format.empty()) return std::to_string(n);
  std::string s(format);
  replaceAll(s, "{n}", std::to_string(n));
  replaceAll(s, "{total}", total < 1 ? std::string("-") : std::to_string(total));
  return s;
}

void layoutDocument(const core::Document& doc, Canvas& canvas, const FontBook& fonts) {
  // Cursor, picture cache and notes live in this object, so nothing carries over from one document
  // to the next.
  Layout layout(canvas, fonts);
  layout.run(doc);
}

}  // namespace quillmere::renderer::pdf
