// The walks over the document that run before the body is written: pictures
// (loaded and numbered), hyperlink relationships, footnotes and comment ids.
#include <chrono>
#include <cmath>
#include <unordered_set>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/http_client.h"
#include "base/utf8.h"
#include "renderer/docx/internal.h"

namespace quillmere::renderer::docx {

// Fills the Context that the drawing code later reads. Pictures, links and footnotes are found by
// callbacks handed to two shared recursive walkers, while comments come from a plain list. What is
// met first decides the numbering, and a source, address, note number or comment id already
// recorded is skipped. Picture bytes come out of data URIs or out of HTTP requests that share one
// budget; a picture that cannot be loaded gets no entry, and the renderers then write placeholder
// text. Collection must therefore be finished before pictures are rendered.
std::int64_t truncInt(double v) {
  if (std::isnan(v)) return 0;
  // Casting a double outside the 64-bit range is undefined behaviour, so both ends are cut off
  // first; 9.2e18 lies just under 2^63, about 9.223e18.
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

std::int64_t nearInt(double v) { return truncInt(std::isnan(v) ? 0 : std::round(v)); }

// Hashes the code points with factor 31 and folds the result into 100 to 1099. "ab" gives 97 * 31
// + 98 = 3105, then 105 + 100 = 205. Different texts can collide, so callers must resolve
// duplicates themselves.
std::int64_t idNumber(std::string_view text) {
  std::uint64_t h = 0;  // unsigned arithmetic wraps like the signed 64-bit original
  size_t pos = 0;
  while (pos < text.size()) h = h * 31 + base::decodeUtf8At(text, pos);
  std::int64_t s = static_cast<std::int64_t>(h);
  // The magnitude is taken in unsigned arithmetic because negating INT64_MIN as a signed value
  // would overflow.
  std::uint64_t mag = s < 0 ? (~static_cast<std::uint64_t>(s) + 1) : static_cast<std::uint64_t>(s);
  return static_cast<std::int64_t>(mag % 1000) + 100;
}

// ---- walks ------------------------------------------------------------------

void walkInlines(const std::vector<core::Inline>& inlines, const InlineVisit& onInline, int depth) {
  if (!onInline || depth > kMaxBlockDepth) return;
  for (const auto& in : inlines) {
    onInline(in);
    // The link itself is visited before its text, so pictures or references inside a link are
    // reached too.
    if (const auto* link = in.as<core::Hyperlink>()) walkInlines(link->text, onInline, depth + 1);
  }
}

void walkBlocks(const std::vector<core::Block>& blocks, const BlockVisit& onBlock,
                const InlineVisit& onInline, int depth) {
  // Content nested deeper than kMaxBlockDepth is skipped silently, which bounds the recursion.
  if (depth > kMaxBlockDepth) return;
  for (const auto& b : blocks) {
    if (onBlock) onBlock(b);
    if (const auto* list = b.as<core::BulletList>()) {
      for (const auto& item : list->items) walkBlocks(item, onBlock, onInline, depth + 1);
    } else if (const auto* fs = b.as<core::FootnoteSection>()) {
      for (const auto& item : fs->items) walkInlines(item.inlines, onInline, depth + 1);
    } else if (const auto* h = b.as<core::Heading>()) {
      walkInlines(h->inlines, onInline, depth + 1);
    } else if (const auto* p = b.as<core::Paragraph>()) {
      walkInlines(p->inlines, onInline, depth + 1);
    } else if (const auto* box = b.as<core::Textbox>()) {
      walkBlocks(box->blocks, onBlock, onInline, depth + 1);
    } else if (const auto* t = b.as<core::Table>()) {
      for (const auto& row : t->rows)
        for (const auto& cell : row) {
          // Both forms of cell content are walked, inlines first, although renderTableCell writes
          // the inlines only when the cell has no blocks.
          walkInlines(cell.inlines, onInline, depth + 1);
          walkBlocks(cell.blocks, onBlock, onInline, depth + 1);
        }
    }
  }
}

// ---- pictures ---------------------------------------------------------------

std::string imageExtension(std::string_view mime, bool fromUrl) {
  // Parameters after the semicolon are dropped, so "image/PNG; q=1" becomes "png". An empty result
  // means the type is not one that can be embedded.
  std::string_view t = mime.substr(0, mime.find(';'));
  std::string lower = base::toLowerAscii(base::trimAscii(t));
  if (!base::startsWith(lower, "image/")) return {};
  std::string sub = lower.substr(6);
  if (sub == "png" || sub == "gif" || sub == "bmp" || sub == "tiff" || sub == "webp" || sub == "jpg")
    return sub;
  if (sub == "jpeg") return fromUrl ? "jpg" : "jpeg";
  if (sub == "svg+xml" || sub == "svg") return "svg";
  if (sub == "emf" || sub == "x-emf") return "emf";
  if (sub == "wmf" || sub == "x-wmf") return "wmf";
  return {};
}

std::string imageContentType(std::string_view ext) {
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "emf") return "image/x-emf";
  if (ext == "wmf") return "image/x-wmf";
  return "image/" + std::string(ext);
}

std::optional<EmbedImage> parseDataURI(const std::string& src) {
  size_t comma = src.find(',');
  // The 5 is the length of "data:", which the caller has already checked. A comma before that
  // point would make comma - 5 wrap around.
  if (comma == std::string::npos || comma < 5) return std::nullopt;
  std::string_view head = std::string_view(src).substr(5, comma - 5);
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    size_t semi = head.find(';', start);
    // For "data:image/png;base64,AAAA" the comma is at 21, the head is the 16 characters
    // "image/png;base64", and the pieces are "image/png" and "base64".
    pieces.push_back(head.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  std::string_view mime = pieces[0];
  if (mime.size() <= 5 || !base::startsWith(mime, "image/")) return std::nullopt;
  bool b64 = false;
  for (size_t i = 1; i < pieces.size(); ++i) b64 = b64 || pieces[i] == "base64";
  // Only base64 payloads are accepted; a percent-encoded data URI yields no picture.
  if (!b64) return std::nullopt;
  std::string ext = imageExtension(mime, false);
  if (ext.empty()) return std::nullopt;
  auto data = base::base64Decode(std::string_view(src).substr(comma + 1));
  if (!data.ok()) return std::nullopt;
  EmbedImage img;
  img.ext = ext;
  img.mime = std::string(mime);
  img.data = std::move(data).value();
  return img;
}

// Limits shared by all remote pictures of one collectImages call: requests left, the moment by
// which they must be over, and the addresses already seen.
struct RemoteBudget {
  int left = 0;
  std::chrono::steady_clock::time_point deadline;
  std::unordered_set<std::string> tried;
};

namespace {

std::optional<EmbedImage> parseURLImage(const std::string& src, const Options& opts, RemoteBudget& budget) {
  // One request per address and document, loaded or not: a stalled server
  // costs its time-out once.
  if (!budget.tried.insert(src).second) return std::nullopt;
  if (budget.left <= 0) return std::nullopt;
  // The last few milliseconds of the budget count as spent: a request given
  // only those would connect and time out, a call on the server for nothing
  // (the time-out before it may end a little short of the deadline).
  constexpr std::chrono::milliseconds kShortest{50};
  auto now = std::chrono::steady_clock::now();
  if (now + kShortest >= budget.deadline) return std::nullopt;
  // Counted before the request goes out, so a failed download uses up the allowance as well.
  --budget.left;
  base::HttpLimits limits = opts.http;
  auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(budget.deadline - now);
  // The time-out shrinks to what is left: with 200 ms remaining and a limit of 5 s, the request
  // gets 200 ms.
  if (remaining < limits.timeout) limits.timeout = remaining;
  auto resp = base::httpGet(src, limits);
  if (!resp.ok()) return std::nullopt;
  if (resp->status != 200) return std::nullopt;
  const std::string& ct = resp->contentType;
  if (ct.size() <= 5 || !base::startsWith(ct, "image/")) return std::nullopt;
  std::string ext = imageExtension(ct, true);
  if (ext.empty()) return std::nullopt;
  EmbedImage img;
  img.ext = ext;
  img.mime = ct;
  img.data = std::move(resp->body);
  return img;
}

}  // namespace

void collectImages(const core::Document& doc, const Options& opts, Context& ctx) {
  RemoteBudget budget;
  budget.left = opts.maxRemotePictures;
  budget.deadline = std::chrono::steady_clock::now() + opts.remoteBudget;
  // Loads a source once and registers it. Sources with other prefixes fall through with img empty
  // and leave no entry.
  auto take = [&](const std::string& src) {
    if (src.empty() || ctx.pictureBySrc.count(src)) return;
    std::optional<EmbedImage> img;
    if (base::startsWith(src, "data:"))
      img = parseDataURI(src);
    else if (base::startsWith(src, "http://") || base::startsWith(src, "https://"))
      img = parseURLImage(src, opts, budget);
    if (!img) return;
    // Ids count only loaded pictures and start at 1, so they have no gaps. The third, a PNG, gets
    // "image3.png" and "rIdImg3"; that prefix keeps it apart from the "rId205" style of
    // hyperlinks.
    img->id = static_cast<int>(ctx.pictures.size()) + 1;
    img->fileName = "image" + std::to_string(img->id) + "." + img->ext;
    img->relId = "rIdImg" + std::to_string(img->id);
    ctx.pictures.push_back(std::make_unique<EmbedImage>(std::move(*img)));
    // The map holds a plain pointer into ctx.pictures. Each picture sits behind its own
    // unique_ptr, so the pointer stays valid when the vector grows.
    ctx.pictureBySrc[src] = ctx.pictures.back().get();
  };
  walkBlocks(
      doc.blocks,
      [&](const core::Block& b) {
        if (const auto* im = b.as<core::Image>()) take(im->src);
      },
      [&](const core::Inline& in) {
        if (const auto* im = in.as<core::InlineImage>()) take(im->src);
      });
}

// ---- hyperlinks, footnotes, comments -----------------------------------------

void collectHyperlinks(const core::Document& doc, Context& ctx) {
  std::unordered_set<std::int64_t> used;
  walkBlocks(doc.blocks, nullptr, [&](const core::Inline& in) {
    const auto* link = in.as<core::Hyperlink>();
    // "#name" is a place in the document (w:anchor), not a relationship.
    if (!link || link->url.empty() || link->url[0] == '#' || ctx.linkIdByUrl.count(link->url)) return;
    // Distinct addresses never share an id: the next free number is taken.
    std::int64_t n = idNumber(link->url);
    while (used.count(n)) ++n;
    used.insert(n);
    std::string id = "rId" + std::to_string(n);
    ctx.linkIdByUrl[link->url] = id;
    ctx.links.emplace_back(id, link->url);
  });
}

void collectFootnotes(const core::Document& doc, Context& ctx) {
  walkBlocks(doc.blocks, nullptr, [&](const core::Inline& in) {
    const auto* ref = in.as<core::FootnoteRef>();
    // The first reference with a given number supplies the note's content; later ones with that
    // number and numbers below 1 are ignored.
    if (!ref || ref->num < 1 || ctx.noteContent.count(ref->num)) return;
    ctx.noteContent.emplace(ref->num, ref->content);
  });
}

void collectComments(const core::Document& doc, Context& ctx) {
  std::unordered_set<std::int64_t> used;
  for (const auto& c : doc.comments) {
    // For a repeated comment id the first number stays. The set of used numbers is separate from
    // the one for hyperlinks, so a comment and a link may carry the same number.
    if (ctx.commentIdById.count(c.id)) continue;
    std::int64_t n = idNumber(c.id);
    while (used.count(n)) ++n;
    used.insert(n);
    ctx.commentIdById[c.id] = n;
  }
}

}  // namespace quillmere::renderer::docx
