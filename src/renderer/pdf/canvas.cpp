/*
 * Records drawing calls page by page, then paints them into a PDF held in memory. A Recording
 * stores each call as an operation on its current page and can go back to earlier pages; WritePdf
 * replays the pages in order into a CairoPainter, which only moves forward. Cairo hands the
 * finished bytes to appendTo, which collects them in a string. The operations hold fonts by raw
 * pointer and the painter borrows picture bytes, so the recording has to stay alive until the PDF
 * surface is finished.
 */
#include "renderer/pdf/canvas.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <cairo-pdf.h>
#include <cairo.h>

#include "base/memory.h"
#include "base/utf8.h"

namespace quillmere::renderer::pdf {

// Width is the plain sum of advances, without kerning. CairoPainter::text moves its pen by the
// same advances, so layout and painting agree. The face must not be null unless the text is empty.
double Canvas::measure(const Face* face, double size, std::u32string_view text) {
  double w = 0;
  for (char32_t cp : text) w += face->advance(cp, size);
  return w;
}

// The new page becomes the current one even if setPage had gone back to an earlier page.
void Recording::addPage() {
  pages_.emplace_back();
  current_ = static_cast<int>(pages_.size()) - 1;
}

// Pages count from 1 outside and from 0 in current_. Numbers out of range are ignored: with three
// pages, 3 selects index 2 and 4 changes nothing.
void Recording::setPage(int n) {
  if (n >= 1 && n <= pageCount()) current_ = n - 1;
}

// Drawing before the first addPage opens a page by itself; without that, current_ would index an
// empty list.
void Recording::push(Op op) {
  if (pages_.empty()) addPage();
  pages_[current_].push_back(std::move(op));
}

void Recording::text(double x, double baseline, std::string_view utf8, const Face* face, double size,
                     Color color, bool outline) {
  if (utf8.empty() || !face) return;
  // TextOp stores only the raw face pointer, so the book that owns the face has to be held before
  // the operation is queued.
  keep(face);
  push(TextOp{x, baseline, std::string(utf8), face, size, color, outline});
}

// Adds shared ownership of the face's book, once per book. lastBook_ short-cuts the usual run of
// texts from one book, and the scan catches switches back to an earlier one. A book that is not
// owned by a shared_ptr yields no lock and is not held, so its owner must keep it alive.
void Recording::keep(const Face* face) {
  const FontBook* book = face->book();
  if (!book || book == lastBook_) return;
  lastBook_ = book;
  for (const auto& b : books_)
    if (b.get() == book) return;
  if (auto held = book->weak_from_this().lock()) books_.push_back(std::move(held));
}

void Recording::line(double x1, double y1, double x2, double y2, const Stroke& stroke) {
  push(LineOp{x1, y1, x2, y2, stroke});
}

void Recording::rect(double x, double y, double w, double h, std::optional<Color> fill,
                     std::optional<Stroke> stroke, double radius) {
  if (!fill && !stroke) return;
  push(RectOp{x, y, w, h, fill, std::move(stroke), radius});
}

void Recording::image(double x, double y, double w, double h, std::shared_ptr<const Picture> picture) {
  // Pictures without a positive size are dropped here, because CairoPainter::image divides by
  // width and height.
  if (!picture || picture->width <= 0 || picture->height <= 0) return;
  push(ImageOp{x, y, w, h, std::move(picture)});
}

void Recording::replay(Canvas& target) const {
  for (const auto& page : pages_) {
    // Empty pages are replayed too, so page numbers in the output match those of the recording.
    target.addPage();
    for (const auto& op : page) {
      std::visit(
          [&](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            // The operation types have different fields, so the branch is picked at compile time.
            // The last else serves ImageOp; a new kind of operation needs its own branch before
            // it.
            if constexpr (std::is_same_v<T, TextOp>) {
              target.text(o.x, o.baseline, o.text, o.face, o.size, o.color, o.outline);
            } else if constexpr (std::is_same_v<T, LineOp>) {
              target.line(o.x1, o.y1, o.x2, o.y2, o.stroke);
            } else if constexpr (std::is_same_v<T, RectOp>) {
              target.rect(o.x, o.y, o.w, o.h, o.fill, o.stroke, o.radius);
            } else {
              target.image(o.x, o.y, o.w, o.h, o.picture);
            }
          },
          op);
    }
  }
}

namespace {

// The closure is WritePdf's output string. Cairo calls this repeatedly, also while the surface is
// being finished, so the string must outlive the surface.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void setRgb(cairo_t* cr, Color c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

void applyStroke(cairo_t* cr, const Stroke& s) {
  setRgb(cr, s.color);
  cairo_set_line_width(cr, s.width > 0 ? s.width : 0.5);
  // The dash pattern stays in the cairo context between strokes, so a solid line has to clear the
  // one left by an earlier dashed line.
  if (s.dash.empty()) {
    cairo_set_dash(cr, nullptr, 0, 0);
  } else {
    cairo_set_dash(cr, s.dash.data(), static_cast<int>(s.dash.size()), s.dashPhase);
  }
}

void roundedPath(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The radius is capped at half the shorter side so that corners cannot overlap: a 100 by 20 box
  // asked for 15 gets 10, which makes its ends half circles.
  r = std::min({r, w / 2, h / 2});
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // Starts without a current point, so no stray line leads to the first arc. The arcs run from the
  // top right corner clockwise on the page; cairo joins each to the next with a straight edge, and
  // closing the path adds the top one.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Paints canvas operations onto a cairo PDF surface, page after page.
class CairoPainter : public Canvas {
 public:
  explicit CairoPainter(cairo_surface_t* surface) : cr_(cairo_create(surface)) {
    // Hinting is turned off so that glyph shapes and widths scale freely instead of snapping to a
    // pixel grid. Cairo copies the options, so they can be destroyed at once.
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_set_font_options(cr_, fo);
    cairo_font_options_destroy(fo);
  }
  ~CairoPainter() override {
    // Gives up this painter's references only; cairo counts references, so a surface still in use
    // elsewhere lives on.
    for (auto& [_, s] : surfaces_) cairo_surface_destroy(s);
    cairo_destroy(cr_);
  }
  cairo_status_t status() const { return cairo_status(cr_); }

  void addPage() override {
    // A page is emitted when the next one begins, and finish emits the last. With three pages,
    // addPage emits two and finish the third, so finish is to be called once, after all drawing.
    if (pages_ > 0) cairo_show_page(cr_);
    ++pages_;
  }
  void finish() {
    if (pages_ > 0) cairo_show_page(cr_);
  }
  int pageCount() const override { return pages_; }
  // An emitted page cannot be reopened, so painting stays on the newest page.
  void setPage(int) override {}
  int currentPage() const override { return pages_; }

  void text(double x, double baseline, std::string_view utf8, const Face* face, double size, Color color,
            bool outline) override {
    if (!face || utf8.empty()) return;
    glyphs_.clear();
    clusters_.clear();
    // The text cairo files beside the glyphs must be strict UTF-8 without
    // noncharacters (it refuses the whole page otherwise): noncharacters are
    // valid text and are drawn as nothing; invalid bytes are already U+FFFD.
    shown_.clear();
    std::size_t pos = 0;
    double pen = x;
    while (pos < utf8.size()) {
      char32_t cp = base::decodeUtf8At(utf8, pos);
      if (base::isNoncharacter(cp)) continue;
      std::size_t before = shown_.size();
      base::appendUtf8(shown_, cp);
      // Each code point becomes one glyph and one cluster that records its byte length. For "Aé"
      // the clusters are 1 and 2 bytes and shown_ is 3 bytes long; cairo reports an error if the
      // clusters do not add up to the full text and glyph count.
      glyphs_.push_back(cairo_glyph_t{face->glyph(cp), pen, baseline});
      clusters_.push_back(cairo_text_cluster_t{static_cast<int>(shown_.size() - before), 1});
      pen += face->advance(cp, size);
    }
    if (glyphs_.empty()) return;
    cairo_set_font_face(cr_, face->cairoFace());
    cairo_set_font_size(cr_, size);
    setRgb(cr_, color);
    // Outlined text is filled as plain shapes and carries no characters. The other route passes
    // the UTF-8 along with the glyphs, so a reader can search and copy it.
    if (outline) {
      cairo_new_path(cr_);
      cairo_glyph_path(cr_, glyphs_.data(), static_cast<int>(glyphs_.size()));
      cairo_fill(cr_);
      return;
    }
    cairo_show_text_glyphs(cr_, shown_.data(), static_cast<int>(shown_.size()), glyphs_.data(),
                           static_cast<int>(glyphs_.size()), clusters_.data(), static_cast<int>(clusters_.size()),
                           static_cast<cairo_text_cluster_flags_t>(0));
  }

  void line(double x1, double y1, double x2, double y2, const Stroke& stroke) override {
    cairo_new_path(cr_);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    applyStroke(cr_, stroke);
    cairo_stroke(cr_);
  }

  void rect(double x, double y, double w, double h, std::optional<Color> fill, std::optional<Stroke> stroke,
            double radius) override {
    cairo_new_path(cr_);
    roundedPath(cr_, x, y, w, h, radius);
    if (fill) {
      setRgb(cr_, *fill);
      if (stroke) {
        // A plain fill would consume the path, so it is preserved when the stroke still needs it.
        // The stroke comes second and lies over the edge of the fill.
        cairo_fill_preserve(cr_);
      } else {
        cairo_fill(cr_);
      }
    }
    if (stroke) {
      applyStroke(cr_, *stroke);
      cairo_stroke(cr_);
    }
  }

  void image(double x, double y, double w, double h, std::shared_ptr<const Picture> picture) override {
    // A zero scale would put the whole cairo context into an error state, and errors there are
    // permanent.
    if (!picture || w <= 0 || h <= 0) return;
    cairo_surface_t* s = surfaceFor(*picture);
    if (!s) return;
    cairo_save(cr_);
    cairo_translate(cr_, x, y);
    // Maps picture pixels to the target box: 200 pixels drawn 100 wide scale by 0.5. Save and
    // restore keep this from affecting later operations.
    cairo_scale(cr_, w / picture->width, h / picture->height);
    cairo_set_source_surface(cr_, s, 0, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
  }

 private:
  // One surface per picture, so a picture drawn twice is embedded once.
  cairo_surface_t* surfaceFor(const Picture& p) {
    // The key is the picture's address, which stays unique because the recording keeps its
    // pictures alive throughout the painting.
    auto it = surfaces_.find(&p);
    if (it != surfaces_.end()) return it->second;
    cairo_format_t format = p.opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    // Cairo borrows the pixels instead of copying them. Rows must be packed without padding, 4
    // bytes a pixel, and ARGB32 expects colours already multiplied by alpha.
    cairo_surface_t* s = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(p.pixels.data())), format, p.width, p.height,
        p.width * 4);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(s);
      return nullptr;
    }
    // With the JPEG data attached, cairo can embed it as it is instead of compressing the decoded
    // pixels again.
    if (!p.jpeg.empty()) {
      // The recording (and so the bytes) outlives the PDF surface's finish.
      cairo_surface_set_mime_data(s, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(p.jpeg.data()),
                                  p.jpeg.size(), nullptr, nullptr);
    }
    surfaces_.emplace(&p, s);
    return s;
  }

  cairo_t* cr_;
  int pages_ = 0;
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
  std::string shown_;
  std::map<const Picture*, cairo_surface_t*> surfaces_;
};

}  // namespace

Result<std::string> WritePdf(const Recording& recording, const PdfInfo& info) {
  // cairo copies a face's whole outline table while it writes (23 MB for the
  // CJK face, twice per file): from the heap, that memory is faulted in once
  // per process instead of twice per file.
  base::tuneAllocator();
  std::string out;
  // The page size is in points and is set once, so it holds for every page.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendTo, &out, info.pageWidth, info.pageHeight);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::string msg = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return makeError("write pdf: " + msg);
  }
  if (!info.title.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, base::sanitizeUtf8(info.title).c_str());
  if (!info.author.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, base::sanitizeUtf8(info.author).c_str());
  if (!info.subject.empty())
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_SUBJECT, base::sanitizeUtf8(info.subject).c_str());
  if (!info.creator.empty()) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, info.creator.c_str());
  cairo_status_t status;
  {
    // The inner scope destroys the painter, and with it the cairo context, before the surface is
    // finished. Its status has to be read before that.
    CairoPainter painter(surface);
    // A recording without pages still gives a PDF with one blank page.
    if (recording.pageCount() == 0) {
      painter.addPage();
    } else {
      recording.replay(painter);
    }
    painter.finish();
    status = painter.status();
  }
  // Finishing writes the rest of the file through appendTo and can itself fail, so the surface is
  // checked afterwards. An earlier painting error takes precedence, and the status must be read
  // before the surface is destroyed.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    // Cairo objects keep an error once they have one, and the fonts outlive this call, so each
    // held book goes through FontBook::renew. The partial output is discarded.
    for (const auto& book : recording.books()) FontBook::renew(book.get());
    return makeError(std::string("write pdf: ") + cairo_status_to_string(status));
  }
  return out;
}

}  // namespace quillmere::renderer::pdf
