#include "builders/pdfbuilder/document.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/ascii.h"
#include "base/utf8.h"
#include "renderer/pdf/direct.h"
#include "renderer/pdf/fonts.h"
#include "renderer/pdf/images.h"

namespace quillmere::builders::pdfbuilder {

namespace pdf = renderer::pdf;
using pdf::Color;
using pdf::Face;
using pdf::Family;

std::string Paragraph::Text() const {
  std::string out;
  for (const auto& r : runs_) out += r.Text();
  return out;
}

Document& Document::SetMargins(double top, double bottom, double left, double right) {
  auto keep = [](double v) { return std::isfinite(v) && v > 0 ? v : 0.0; };
  margins_ = Margins{keep(top), keep(bottom), keep(left), keep(right)};
  return *this;
}

Heading& Document::AddHeading(std::int64_t level, std::string text) {
  return std::get<Heading>(elements_.emplace_back(Heading{level, std::move(text), {}}));
}

Paragraph& Document::AddParagraph(std::string text) {
  auto& p = std::get<Paragraph>(elements_.emplace_back(Paragraph(fontSize_)));
  if (!text.empty()) p.AddRun(std::move(text));
  return p;
}

List& Document::AddList(std::vector<std::string> items) {
  return std::get<List>(elements_.emplace_back(List(std::move(items), false)));
}
List& Document::AddOrderedList(std::vector<std::string> items) {
  return std::get<List>(elements_.emplace_back(List(std::move(items), true)));
}
Table& Document::AddTable(std::vector<std::vector<std::string>> rows) {
  return std::get<Table>(elements_.emplace_back(Table(std::move(rows))));
}
CodeBlock& Document::AddCodeBlock(std::string language, std::string code) {
  return std::get<CodeBlock>(elements_.emplace_back(CodeBlock{std::move(language), std::move(code)}));
}
Image& Document::AddImage(std::string path, std::int64_t width, std::int64_t height) {
  return std::get<Image>(elements_.emplace_back(Image(std::move(path), std::nullopt, width, height)));
}
Image& Document::AddImageData(std::string bytes, std::int64_t width, std::int64_t height) {
  return std::get<Image>(elements_.emplace_back(Image({}, std::move(bytes), width, height)));
}

double headingSize(std::int64_t level) {
  // In doubles: a level from a request may be any 64-bit number.
  double l = static_cast<double>(level);
  double s = level <= 4 ? 28 - 4 * l : 17 - l;
  return std::max(s, 10.0);
}

Family selectFont(std::string_view font) {
  std::string n = base::toLowerAscii(font);
  auto has = [&](std::string_view part) { return n.find(part) != std::string::npos; };
  if (has("sans") || has("黑体") || has("hei")) return Family::LiberationSans;
  if (has("mono") || has("consol") || has("code") || has("等宽")) return Family::LiberationMono;
  return Family::Song;
}

Size2 pictureSize(std::int64_t width, std::int64_t height, std::optional<Size2> pixels, double contentWidth) {
  double w = static_cast<double>(width), h = static_cast<double>(height);
  if (width != 0 && height != 0) return {w, h};
  if (!pixels || pixels->w <= 0 || pixels->h <= 0) return {300, 200};
  double dx = pixels->w, dy = pixels->h;
  if (width == 0) {
    if (dx > contentWidth) {
      w = contentWidth;
      h = contentWidth / dx * dy;
    } else {
      w = dx;
    }
  }
  if (h == 0) h = w / dx * dy;
  return {w, h};
}

namespace {

constexpr Color kGrey200{200, 200, 200};

// The per-call layout state.
class Renderer {
 public:
  Renderer(const Document& doc, const pdf::FontBook& book, pdf::Recording& rec)
      : doc_(doc), book_(book), rec_(rec) {
    const auto& m = doc.PageMargins();
    pageW_ = doc.Size().Width;
    pageH_ = doc.Size().Height;
    left_ = m.Left;
    top_ = m.Top;
    bottom_ = m.Bottom;
    width_ = pageW_ - m.Left - m.Right;
    serif_ = book.song();
    sans_ = book.face(Family::LiberationSans);
    mono_ = book.face(Family::LiberationMono);
    if (!sans_) sans_ = serif_;
    if (!mono_) mono_ = serif_;
  }

  void run(std::int64_t fontSize, double lineHeight, bool pageNum) {
    bodySize_ = static_cast<double>(fontSize);
    lineHeight_ = lineHeight;
    rec_.addPage();
    y_ = top_;
    for (const auto& e : doc_.Elements()) {
      std::visit([&](const auto& el) { render(el); }, e);
    }
    if (pageNum) pageNumbers();
  }

 private:
  const Face* face(Family f) const {
    return f == Family::LiberationSans ? sans_ : f == Family::LiberationMono ? mono_ : serif_;
  }

  void ensureSpace(double h) {
    if (y_ + h > pageH_ - bottom_) newPage();
  }
  void newPage() {
    rec_.addPage();
    y_ = top_;
  }

  // Width of text as drawn: each character in the face that will draw it.
  double measure(const Face* primary, double size, std::u32string_view text) const {
    double w = 0;
    for (char32_t cp : text) w += advance(primary, size, cp);
    return w;
  }
  double advance(const Face* primary, double size, char32_t cp) const {
    const Face* f = book_.drawable(primary, cp);
    return f && cp ? f->advance(cp, size) : 0;
  }
  std::vector<std::u32string> split(const Face* primary, double size, std::u32string_view text, double width) const {
    return splitText(text, width, [&](char32_t cp) { return advance(primary, size, cp); });
  }

  // One line with its top at `top`: the pieces the primary face lacks go to
  // the CJK face, on the primary face's baseline.
  void draw(const Face* primary, double size, double x, double top, std::u32string_view text, Color color) {
    double baseline = top + primary->ascent(size);
    book_.segment(primary, text, [&](const Face* f, std::u32string_view piece) {
      rec_.text(x, baseline, base::encodeUtf8(piece), f, size, color);
      x += pdf::Canvas::measure(f, size, piece);
    });
  }

  double alignedX(std::string_view align, double w, double indent) const {
    if (align == "right") return left_ + width_ - w;
    if (align == "center") return left_ + (width_ - w) * 0.5;
    return left_ + indent;
  }

  void render(const Heading& h) {
    double s = headingSize(h.Level);
    ensureSpace(2.5 * s);
    if (y_ > top_) y_ += 0.6 * s;
    auto lines = split(sans_, s, base::decodeUtf8(h.Text), width_);
    for (const auto& line : lines) {
      ensureSpace(1.4 * s);
      draw(sans_, s, alignedX(h.Align, measure(sans_, s, line), 0), y_, line, pdf::kBlack);
      y_ += 1.4 * s;
    }
    y_ += 0.4 * s;
  }

  void render(const Paragraph& p) {
    if (p.Runs().empty()) {
      y_ += 14 * lineHeight_;
      return;
    }
    if (p.spaceBefore() > 0) y_ += p.spaceBefore();
    double s = p.fontSize() != 0 ? static_cast<double>(p.fontSize()) : bodySize_;
    double lh = p.lineSpacing() != 0 ? p.lineSpacing() * s : lineHeight_ * s;
    std::u32string text = base::decodeUtf8(p.Text());
    if (text.empty()) return;
    const Face* f = p.Runs().front().font().empty() ? serif_ : face(selectFont(p.Runs().front().font()));
    for (const auto& line : split(f, s, text, width_ - p.indent())) {
      ensureSpace(lh);
      draw(f, s, alignedX(p.align(), measure(f, s, line), p.indent()), y_, line, pdf::kBlack);
      y_ += lh;
    }
    y_ += p.spaceAfter() > 0 ? p.spaceAfter() : 4;
  }

  void render(const List& l) {
    double s = bodySize_;
    int number = 0;
    for (const auto& item : l.Items()) {
      ++number;
      auto lines = split(serif_, s, base::decodeUtf8(item), width_ - 40);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        ensureSpace(1.5 * s);
        if (i == 0) {
          char marker[32];
          if (l.IsOrdered()) std::snprintf(marker, sizeof marker, "%d.", number);
          draw(serif_, s, left_ + 20, y_, l.IsOrdered() ? base::decodeUtf8(marker) : std::u32string(U"•"), pdf::kBlack);
        }
        draw(serif_, s, left_ + 40, y_, lines[i], pdf::kBlack);
        y_ += 1.5 * s;
      }
    }
    y_ += 4;
  }

  // Listed widths where given; the rest share what they leave.
  std::vector<double> columnWidths(const Table& t, std::size_t n) const {
    std::vector<double> c(n, 0);
    double listed = 0;
    std::size_t open = 0;
    for (std::size_t k = 0; k < n; ++k) {
      double w = k < t.ColWidths().size() ? t.ColWidths()[k] : 0;
      if (std::isfinite(w) && w > 0) {
        c[k] = w;
        listed += w;
      } else {
        ++open;
      }
    }
    if (open == 0) return c;
    double share = open == n ? width_ / static_cast<double>(n) : std::max(0.0, width_ - listed) / static_cast<double>(open);
    for (auto& w : c)
      if (w == 0) w = share;
    return c;
  }

  void render(const Table& t) {
    std::size_t n = 0;
    for (const auto& row : t.Rows()) n = std::max(n, row.size());
    if (n == 0) return;
    auto widths = columnWidths(t, n);
    static const std::string kEmpty;
    for (std::size_t r = 0; r < t.Rows().size(); ++r) {
      const auto& row = t.Rows()[r];
      bool header = t.HasHeader() && r == 0;
      const Face* f = header ? sans_ : serif_;
      std::vector<std::vector<std::u32string>> cells(n);
      std::size_t most = 1;
      for (std::size_t k = 0; k < n; ++k) {
        cells[k] = split(f, 10, base::decodeUtf8(k < row.size() ? row[k] : kEmpty), widths[k] - 8);
        most = std::max(most, cells[k].size());
      }
      // One line is the 24 pt row; each further line adds 14.
      double rowH = 24 + 14 * static_cast<double>(most - 1);
      ensureSpace(rowH);
      double top = y_, x = left_;
      for (std::size_t k = 0; k < n; ++k) {
        double c = widths[k];
        if (header) rec_.rect(x, top, c, rowH, Color{240, 240, 240}, std::nullopt);
        rec_.rect(x, top, c, rowH, std::nullopt, pdf::Stroke{kGrey200, 0.5});
        for (std::size_t i = 0; i < cells[k].size(); ++i)
          draw(f, 10, x + 4, top + 6 + 14 * static_cast<double>(i), cells[k][i], pdf::kBlack);
        x += c;
      }
      y_ += rowH;
    }
    y_ += 8;
  }

  void render(const CodeBlock& c) {
    std::vector<std::u32string> lines;
    std::u32string code = base::decodeUtf8(c.Code);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= code.size(); ++i) {
      if (i == code.size() || code[i] == U'\n') {
        lines.emplace_back(code.substr(start, i - start));
        start = i + 1;
      }
    }
    auto box = [&](std::size_t from, std::size_t count) {
      double h = 14 * static_cast<double>(count) + 12;
      rec_.rect(left_, y_, width_, h, Color{245, 245, 245}, std::nullopt);
      for (std::size_t i = 0; i < count; ++i)
        draw(mono_, 10, left_ + 8, y_ + 6 + 14 * static_cast<double>(i), lines[from + i], Color{30, 30, 30});
      y_ += h;
    };
    double whole = 14 * static_cast<double>(lines.size()) + 12;
    double area = pageH_ - bottom_ - top_;
    if (whole <= area) {
      ensureSpace(whole);
      box(0, lines.size());
    } else {
      // Taller than a page: each page takes the lines it has room for, in a
      // box of its own.
      auto fitting = [&] {
        double room = pageH_ - bottom_ - y_ - 12;
        return room >= 14 ? static_cast<std::size_t>(std::floor(room / 14)) : 0;
      };
      std::size_t i = 0;
      while (i < lines.size()) {
        std::size_t k = fitting();
        if (k == 0) {
          if (y_ > top_) newPage();
          k = std::max<std::size_t>(1, fitting());
        }
        k = std::min(k, lines.size() - i);
        box(i, k);
        i += k;
        if (i < lines.size()) newPage();
      }
    }
    y_ += 8;
  }

  void render(const Image& img) {
    std::string bytes;
    if (img.data()) {
      bytes = *img.data();
    } else {
      if (img.path().empty()) return;
      auto read = pdf::loadImageBytes(img.path());
      if (!read.ok()) return;
      bytes = std::move(read).value();
    }
    auto picture = pdf::decodePicture(bytes);
    std::optional<Size2> pixels;
    if (picture.ok()) pixels = Size2{static_cast<double>((*picture)->width), static_cast<double>((*picture)->height)};
    Size2 size = pictureSize(img.width(), img.height(), pixels, width_);
    ensureSpace(size.h);
    if (!picture.ok() || !(size.w > 0) || !(size.h > 0)) return;
    rec_.image(left_, y_, size.w, size.h, *picture);
    y_ += size.h + 8;
  }

  void render(const Divider&) {
    ensureSpace(20);
    y_ += 8;
    rec_.line(left_, y_, left_ + width_, y_, pdf::Stroke{kGrey200, 1});
    y_ += 12;
  }

  void render(const PageBreak&) { newPage(); }

  void pageNumbers() {
    for (int n = 1; n <= rec_.pageCount(); ++n) {
      rec_.setPage(n);
      auto text = base::decodeUtf8("- " + std::to_string(n) + " -");
      double w = measure(serif_, 9, text);
      double x = left_ + (width_ - w) * 0.5;
      book_.segment(serif_, text, [&](const Face* f, std::u32string_view piece) {
        rec_.text(x, pageH_ - 30, base::encodeUtf8(piece), f, 9, Color{128, 128, 128});
        x += pdf::Canvas::measure(f, 9, piece);
      });
    }
  }

  const Document& doc_;
  const pdf::FontBook& book_;
  pdf::Recording& rec_;
  const Face *serif_ = nullptr, *sans_ = nullptr, *mono_ = nullptr;
  double pageW_ = 0, pageH_ = 0, left_ = 0, top_ = 0, bottom_ = 0, width_ = 0;
  double y_ = 0, bodySize_ = 12, lineHeight_ = 1.5;
};

}  // namespace

Result<Layout> Document::Lay() const {
  auto book = pdf::FontBook::shared();
  if (!book.ok()) return makeError("register fonts: " + book.error());
  Layout out;
  out.size = pageSize_;
  Renderer(*this, **book, out.pages).run(fontSize_, lineHeight_, pageNum_);
  return out;
}

Result<std::string> Document::Bytes() const {
  auto layout = Lay();
  if (!layout.ok()) return layout.takeError();
  pdf::PdfInfo info;
  info.title = title_;
  info.author = author_;
  info.subject = subject_;
  info.creator = creator_;
  info.pageWidth = layout->size.Width;
  info.pageHeight = layout->size.Height;
  return pdf::WritePdfDirect(layout->pages, info);
}

}  // namespace quillmere::builders::pdfbuilder
