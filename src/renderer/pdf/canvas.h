// The drawing surface of the PDF writers: pages of text, lines, rectangles and
// pictures in points, y growing downwards from the top edge. Layout draws on a
// Recording (one display list per page, so page numbers can be added once the
// page count is known); WritePdfDirect (direct.h) writes a recording without
// cairo, and WritePdf replays one onto cairo's PDF surface for what the direct
// writer cannot draw.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "renderer/pdf/fonts.h"

namespace quillmere::renderer::pdf {

inline constexpr double kA4Width = 595.28;
inline constexpr double kA4Height = 841.89;

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Color&) const = default;
};
inline constexpr Color kBlack{0, 0, 0};

struct Stroke {
  Color color{};
  double width = 0.5;
  std::vector<double> dash{};  // empty: solid
  double dashPhase = 0;
  bool operator==(const Stroke&) const = default;
};

// A decoded picture: cairo's native 32-bit pixels (premultiplied ARGB in
// native byte order, stride 4 x width); JPEG files also keep their bytes so
// they are embedded as they came.
struct Picture {
  int width = 0;
  int height = 0;
  bool opaque = true;
  std::vector<std::uint32_t> pixels;
  std::string jpeg;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Adds a page; it becomes the page being drawn on.
  virtual void addPage() = 0;
  virtual int pageCount() const = 0;
  // 1-based; later drawing goes to that page.
  virtual void setPage(int n) = 0;
  virtual int currentPage() const = 0;

  // Text drawn in one face from x on the baseline; every character must be
  // drawable by `face` (FontBook::segment splits mixed text). `outline`: the
  // glyphs are painted as filled shapes that carry no text, for a second
  // stroke (faux bold) that copying and searching must not see twice.
  virtual void text(double x, double baseline, std::string_view utf8, const Face* face, double size,
                    Color color, bool outline = false) = 0;
  virtual void line(double x1, double y1, double x2, double y2, const Stroke& stroke) = 0;
  // Filled and/or outlined; `radius` > 0 rounds the corners.
  virtual void rect(double x, double y, double w, double h, std::optional<Color> fill,
                    std::optional<Stroke> stroke, double radius = 0) = 0;
  virtual void image(double x, double y, double w, double h, std::shared_ptr<const Picture> picture) = 0;

  // Width of text in one face, from the font's advances.
  static double measure(const Face* face, double size, std::u32string_view text);
};

struct TextOp {
  double x, baseline;
  std::string text;
  const Face* face;
  double size;
  Color color;
  bool outline = false;
};
struct LineOp {
  double x1, y1, x2, y2;
  Stroke stroke;
};
struct RectOp {
  double x, y, w, h;
  std::optional<Color> fill;
  std::optional<Stroke> stroke;
  double radius;
};
struct ImageOp {
  double x, y, w, h;
  std::shared_ptr<const Picture> picture;
};
using Op = std::variant<TextOp, LineOp, RectOp, ImageOp>;

// Display lists per page. Also the recording fake of the layout tests.
class Recording : public Canvas {
 public:
  void addPage() override;
  int pageCount() const override { return static_cast<int>(pages_.size()); }
  void setPage(int n) override;
  int currentPage() const override { return current_ + 1; }
  void text(double x, double baseline, std::string_view utf8, const Face* face, double size, Color color,
            bool outline = false) override;
  void line(double x1, double y1, double x2, double y2, const Stroke& stroke) override;
  void rect(double x, double y, double w, double h, std::optional<Color> fill, std::optional<Stroke> stroke,
            double radius = 0) override;
  void image(double x, double y, double w, double h, std::shared_ptr<const Picture> picture) override;

  const std::vector<std::vector<Op>>& pages() const { return pages_; }
  // The font books whose faces the recording draws with.
  const std::vector<std::shared_ptr<const FontBook>>& books() const { return books_; }
  // Replays every page, in order, onto another canvas.
  void replay(Canvas& target) const;

 private:
  void push(Op op);
  // The books of the faces drawn, kept while the recording refers to them
  // (the process's book may be renewed meanwhile).
  void keep(const Face* face);
  std::vector<std::vector<Op>> pages_;
  int current_ = -1;
  std::vector<std::shared_ptr<const FontBook>> books_;
  const FontBook* lastBook_ = nullptr;
};

struct PdfInfo {
  std::string title;
  std::string author;
  std::string subject;
  std::string creator = "Quillmere";
  double pageWidth = kA4Width;  // points, every page
  double pageHeight = kA4Height;
};

// The recording as PDF bytes, fonts embedded as subsets. A recording with no
// pages gives one blank page. Errors: "write pdf: " + cairo's message; the
// books of the recording's faces are then renewed (FontBook::renew), so that
// the failure does not reach the next file.
Result<std::string> WritePdf(const Recording& recording, const PdfInfo& info = {});

}  // namespace quillmere::renderer::pdf
