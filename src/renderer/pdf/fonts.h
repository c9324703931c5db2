// The font book of the PDF writers: the faces built into the executable plus
// optional families read from the system's font folders. Text is measured with
// the same faces that are embedded, so laid-out widths match what is drawn.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"

struct FT_FaceRec_;
typedef struct _cairo_font_face cairo_font_face_t;

namespace quillmere::renderer::pdf {

enum class Family { Song, LiberationSans, LiberationMono, Kai, Hei, Fang, TNR };
inline constexpr int kFamilyCount = 7;
std::string_view familyName(Family f);

class FontBook;

// One loaded face. Thread-safe: lookups are cached and guarded.
class Face {
 public:
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  Family family() const { return family_; }
  // The face's own family name as FreeType reports it ("Noto Serif CJK SC").
  const std::string& faceName() const { return faceName_; }
  bool hasGlyph(char32_t cp) const { return glyph(cp) != 0; }
  std::uint32_t glyph(char32_t cp) const { return cached(cp).glyph; }
  // Horizontal advance at `size` points, from the font's design units.
  double advance(char32_t cp, double size) const { return cached(cp).units * size / unitsPerEm_; }
  // Height above the baseline at `size` points (the font's ascender), for
  // layouts that place a line by its top.
  double ascent(double size) const { return ascender_ * size; }
  // For the cairo painter; owned by the face.
  cairo_font_face_t* cairoFace() const { return cairo_; }
  // The book that made the face (nullptr for a face loaded alone).
  const FontBook* book() const { return book_; }

  // What a writer that embeds the face itself needs to describe it, in font
  // units.
  struct Metrics {
    std::string postscriptName;
    bool cff = false;  // outlines in a CFF table, else TrueType glyf
    int glyphCount = 0;
    double unitsPerEm = 1000;
    int bbox[4] = {0, 0, 0, 0};
    int ascender = 0, descender = 0, capHeight = 0;
    double italicAngle = 0;
    bool fixedPitch = false;
  };
  const Metrics& metrics() const { return metrics_; }

  // The font program cut down to `glyphs` (sorted, distinct), glyphs
  // numbered anew; `glyphs[i]` is shown by `codes[i]`. TrueType: a whole font
  // file, codes its new glyph numbers; CFF: the bare CFF table, codes the
  // glyphs' CIDs when the table is CID-keyed, else their new numbers.
  // Error: "subset <name>".
  struct Subset {
    std::string program;
    std::vector<std::uint32_t> codes;
  };
  Result<Subset> subset(const std::vector<std::uint32_t>& glyphs) const;

  // A glyph's shape in font units, y up, for writers that paint glyphs as
  // filled shapes: contours of lines and cubic curves (quadratic pieces
  // raised), each ended by Close; no contours for a glyph without ink.
  // Error: "outline <name>".
  struct Outline {
    enum Op : std::uint8_t { Move, Line, Cubic, Close };
    std::vector<Op> ops;
    std::vector<double> points;  // x, y pairs: one per Move and Line, three per Cubic
  };
  Result<Outline> outline(std::uint32_t glyph) const;

  // A face from font bytes (`owned` keeps disk bytes alive); in a collection
  // the face whose family name is `wantFamily` (the first when empty).
  static std::unique_ptr<Face> load(Family family, std::string_view bytes,
                                    std::shared_ptr<const std::string> owned, std::string_view wantFamily);

 private:
  friend class FontBook;
  Face() = default;
  struct Entry {
    std::uint32_t glyph;
    std::int32_t units;
  };
  Entry lookup(char32_t cp) const;
  // Layout asks several times per character: the cached answer is read
  // in line.
  Entry cached(char32_t cp) const {
    if (cp < 0x10000) {
      const std::uint64_t v = bmp_[cp].load(std::memory_order_relaxed);
      if (v != 0)
        return Entry{static_cast<std::uint32_t>((v - 1) >> 32), static_cast<std::int32_t>((v - 1) & 0xffffffffu)};
    }
    return lookup(cp);
  }

  Family family_ = Family::Song;
  const FontBook* book_ = nullptr;
  std::string faceName_;
  std::shared_ptr<const std::string> owned_;  // disk bytes (built-ins live in the binary)
  std::string_view bytes_;                    // the font file (a collection included)
  long index_ = 0;                            // the face in it
  Metrics metrics_;
  // The subsetter's parsed font, made on first use and kept for the process.
  mutable std::shared_ptr<void> subsetSource_;
  FT_FaceRec_* measure_ = nullptr;
  cairo_font_face_t* cairo_ = nullptr;
  double unitsPerEm_ = 1000;
  double ascender_ = 0.8;  // in ems
  mutable std::mutex mu_;
  // Basic Multilingual Plane cache: 0 = unknown, else (glyph << 32 | units) + 1 packed.
  mutable std::unique_ptr<std::atomic<std::uint64_t>[]> bmp_;
  mutable std::unordered_map<char32_t, Entry> other_;
};

// Where an optional family is looked for, in order; the first file that reads
// and that FreeType accepts wins.
struct DiskCandidates {
  Family family;
  std::vector<std::string> paths;
};
// Debian's packages first (AR PL UKai, WenQuanYi Zen Hei, Liberation Serif),
// then the file names other systems use.
std::vector<DiskCandidates> defaultDiskCandidates();

class FontBook : public std::enable_shared_from_this<FontBook> {
 public:
  // Fails only when the default family (Song) cannot be loaded.
  static Result<std::unique_ptr<FontBook>> create(const std::vector<DiskCandidates>& disk);
  // The process-wide book with the default candidates, built on first use
  // and again after `renew`. Holders keep theirs alive.
  static Result<std::shared_ptr<const FontBook>> shared();
  // After a file written with `failed` could not be finished: cairo and
  // FreeType keep an error in a face for the face's life, so the process's
  // faces are made again on the next `shared` (when `failed` is still the
  // process's book; a book already renewed stays as it is).
  static void renew(const FontBook* failed);

  ~FontBook();
  // nullptr when the family is not registered.
  const Face* face(Family f) const { return faces_[static_cast<int>(f)].get(); }
  // A font name from the model to a registered face (Song when the name's
  // family is missing).
  const Face* resolve(std::string_view fontName) const;
  const Face* song() const { return face(Family::Song); }
  // Splits text into pieces drawable by one face each: `primary` where it has
  // the glyph, else Song when Song has it; characters neither has are
  // replaced as `drawable` says (the pieces then view a changed copy).
  void segment(const Face* primary, std::u32string_view text,
               const std::function<void(const Face*, std::u32string_view)>& out) const;
  const Face* faceFor(const Face* primary, char32_t cp) const;
  // faceFor, for a character that will be drawn: when neither face has it,
  // a mathematical letter becomes its plain letter, a space a plain space,
  // an invisible character 0 (drop it), and anything else kMissing, so no
  // text vanishes and no font's own missing-glyph box reaches the page.
  const Face* drawable(const Face* primary, char32_t& cp) const;
  static constexpr char32_t kMissing = U'\u25A1';  // □

  // The family a model font name resolves to before registration is checked.
  static Family familyOf(std::string_view fontName);

 private:
  FontBook() = default;
  std::unique_ptr<Face> faces_[kFamilyCount];
};

}  // namespace quillmere::renderer::pdf
