/*
 * Opens a zip package, indexes its entries by name and serves parts, relationship tables and
 * pictures from it. Bytes are read through inflate; part, rels and dataUrl each keep what they
 * produced in a map of their own, so repeated requests do not decompress again. The free functions
 * turn a relationship's target into a part name by joining it to the folder of the part that
 * refers to it, which gives the form the index is searched by.
 */
#include "parser/pptx/package.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/base64.h"

namespace quillmere::parser::pptx {

const std::string* RelTable::target(std::string_view id) const {
  auto it = byId.find(std::string(id));
  return it == byId.end() ? nullptr : &it->second;
}

Package::Package(Package&&) noexcept = default;
Package& Package::operator=(Package&&) noexcept = default;
Package::~Package() = default;

Result<Package> Package::open(std::string_view bytes, zip::Limits limits) {
  auto zr = zip::Reader::open(bytes, limits);
  if (!zr) return zr.takeError();
  Package p;
  // The reader goes on the heap before table_ takes pointers to its entries, so moving the Package
  // does not move the reader they belong to.
  p.zip_ = std::make_unique<zip::Reader>(std::move(*zr));
  for (const auto& e : p.zip_->entries()) {
    if (e.isDir() || e.name.empty()) continue;
    auto [it, fresh] = p.table_.insert_or_assign(e.name, &e);  // a later entry of a name wins
    // Only a new name is added, so names_ holds a repeated entry once.
    if (fresh) p.names_.push_back(e.name);
  }
  std::sort(p.names_.begin(), p.names_.end());
  return p;
}

bool Package::has(std::string_view name) const { return table_.count(std::string(name)) > 0; }

Result<std::string> Package::inflate(const std::string& name) {
  auto it = table_.find(name);
  if (it == table_.end()) return makeError("entry not found: " + name);
  return zip_->read(*it->second);
}

// The view points into the string held in kept_, so it must not outlive the Package. A failed read
// is not remembered and is tried again on the next call.
Result<std::string_view> Package::part(const std::string& name) {
  if (auto it = kept_.find(name); it != kept_.end()) return std::string_view(it->second);
  auto bytes = inflate(name);
  if (!bytes) return bytes.takeError();
  return std::string_view(kept_.emplace(name, std::move(*bytes)).first->second);
}

// Copies a part that is already kept, but does not keep one it has to inflate, so a large part
// read once does not stay in memory.
Result<std::string> Package::take(const std::string& name) {
  if (auto it = kept_.find(name); it != kept_.end()) return it->second;
  return inflate(name);
}

const RelTable* Package::rels(const std::string& relsPartName) {
  auto it = rels_.find(relsPartName);
  if (it == rels_.end()) {
    std::optional<RelTable> table;
    // A part that is absent or fails to read is stored as an empty optional, so later calls return
    // null without trying again.
    if (auto bytes = inflate(relsPartName)) table = parseRels(*bytes);
    it = rels_.emplace(relsPartName, std::move(table)).first;
  }
  return it->second ? &*it->second : nullptr;
}

// Failures are remembered here as well, as an empty optional. The caller gets a copy of the URL,
// not a reference into media_.
std::optional<std::string> Package::dataUrl(const std::string& name) {
  auto it = media_.find(name);
  if (it == media_.end()) {
    std::optional<std::string> url;
    if (auto bytes = inflate(name)) {
      std::string_view mime = mediaMime(name);
      url = "data:" + std::string(mime) + ";base64," + base::base64Encode(*bytes);
    }
    it = media_.emplace(name, std::move(url)).first;
  }
  return it->second;
}

// True only once dataUrl has succeeded for the name; a remembered failure is in media_ too, hence
// the second test.
bool Package::pictureTaken(const std::string& name) const {
  auto it = media_.find(name);
  return it != media_.end() && it->second.has_value();
}

// --- part names ---------------------------------------------------------------

std::string slideRelsName(std::string_view partName) {
  // "ppt/slides/slide1.xml" gives "ppt/slides/_rels/slide1.xml.rels"; a name without a folder gets
  // "_rels/" in front.
  size_t slash = partName.rfind('/');
  if (slash == std::string_view::npos) return "_rels/" + std::string(partName) + ".rels";
  return std::string(partName.substr(0, slash)) + "/_rels/" + std::string(partName.substr(slash + 1)) + ".rels";
}

std::string_view folderOf(std::string_view partName) {
  size_t slash = partName.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : partName.substr(0, slash);
}

namespace {

// Appends the segments of `path` to `kept`: empty ones and "." dropped, ".."
// taking back the last kept one (none at the root).
void walkSegments(std::string_view path, std::vector<std::string_view>& kept) {
  while (!path.empty()) {
    size_t slash = path.find('/');
    // Without a slash, substr with npos takes the whole rest, and the next line then empties
    // `path` to end the loop.
    std::string_view seg = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(seg);
  }
}

std::string joinPath(std::string_view base, std::string_view target) {
  std::vector<std::string_view> kept;
  // A leading slash makes the target count from the package root, so the base is left out.
  // Otherwise "ppt/slides" with "../media/image1.png" gives "ppt/media/image1.png". The parameter
  // `base` does not hide the namespace, as only namespaces and types are looked up before "::".
  if (!base::startsWith(target, "/")) walkSegments(base, kept);
  walkSegments(target, kept);
  std::string out;
  for (auto seg : kept) {
    if (!out.empty()) out += '/';
    out += seg;
  }
  return out;
}

// The folder of the part a relationships part describes ("" when the name
// holds no "/_rels/").
std::string_view sourceFolder(std::string_view relsPartName) {
  // "ppt/_rels/presentation.xml.rels" gives "ppt". The package's own "_rels/.rels" has no slash in
  // front, so its targets resolve from the root.
  size_t at = relsPartName.find("/_rels/");
  return at == std::string_view::npos ? std::string_view() : relsPartName.substr(0, at);
}

}  // namespace

std::string resolveRelPath(std::string_view relsPartName, std::string_view target) {
  return joinPath(sourceFolder(relsPartName), target);
}

std::string normalizeZipPath(std::string_view folder, std::string_view target) {
  std::string t(target);
  // Backslashes must become slashes before the join, which splits at "/" only.
  std::replace(t.begin(), t.end(), '\\', '/');
  return joinPath(folder, t);
}

// --- relationships ---------------------------------------------------------------

RelTable parseRels(std::string_view relsXml) {
  RelTable table;
  xml::Tokenizer tz(relsXml);
  xml::Token tok;
  while (tz.next(tok)) {
    if (!tok.isStart("Relationship")) continue;
    Rel rel{std::string(tok.attr("Id")), std::string(tok.attr("Type")), std::string(tok.attr("Target"))};
    // byId takes copies before `rel` is moved into the list. It skips relationships without an id
    // or target, while the list keeps them all in document order.
    if (!rel.id.empty() && !rel.target.empty()) table.byId[rel.id] = rel.target;
    table.list.push_back(std::move(rel));
  }
  return table;
}

std::string relsOfType(const RelTable* rels, std::string_view relsPartName, std::string_view typeSuffix) {
  if (!rels) return {};
  // Matching the end of the type lets one suffix serve types whose leading part differs. The first
  // match with a target wins.
  for (const auto& rel : rels->list)
    if (base::endsWith(rel.type, typeSuffix) && !rel.target.empty()) return resolveRelPath(relsPartName, rel.target);
  return {};
}

std::string relsTargetByID(const RelTable* rels, std::string_view relsPartName, std::string_view id) {
  if (!rels) return {};
  // The first relationship with the id settles the answer, even when its target is empty.
  for (const auto& rel : rels->list)
    if (rel.id == id) return rel.target.empty() ? std::string() : normalizeZipPath(sourceFolder(relsPartName), rel.target);
  return {};
}

std::vector<std::string> relsAllTargets(const RelTable* rels, std::string_view relsPartName, std::string_view typeSuffix) {
  std::vector<std::string> out;
  if (!rels) return out;
  for (const auto& rel : rels->list) {
    if (!base::endsWith(rel.type, typeSuffix) || rel.target.empty()) continue;
    // A target can normalise to nothing, as ".." does from "ppt", and such a name is left out.
    if (std::string name = normalizeZipPath(sourceFolder(relsPartName), rel.target); !name.empty())
      out.push_back(std::move(name));
  }
  return out;
}

std::string slideTargetPart(std::string_view slidePart, std::string_view target) {
  // "../media/a.png" from "ppt/slides/slide1.xml" resolves against "ppt/slides" and gives
  // "ppt/media/a.png".
  return base::startsWith(target, "/") ? std::string(target.substr(1)) : joinPath(folderOf(slidePart), target);
}

// --- pictures --------------------------------------------------------------------

std::string_view mediaMime(std::string_view partName) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".png", "image/png"},        {".jpg", "image/jpeg"},    {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},        {".bmp", "image/bmp"},     {".svg", "image/svg+xml"},
      {".webp", "image/webp"},      {".emf", "image/x-emf"},   {".wmf", "image/x-wmf"},
      {".tif", "image/tiff"},       {".tiff", "image/tiff"},
  };
  // The case of the ending does not matter, so "IMAGE1.PNG" is image/png.
  for (const auto& [ending, mime] : kTypes)
    if (base::endsWithFoldAscii(partName, ending)) return mime;
  return "application/octet-stream";
}

std::optional<std::string> loadMedia(Package& pkg, std::string_view slidePart, std::string_view target) {
  std::string name = slideTargetPart(slidePart, target);
  // Asking the index first keeps names the package does not hold from being stored in media_ as
  // failures.
  if (name.empty() || !pkg.has(name)) return std::nullopt;
  return pkg.dataUrl(name);
}

// --- attribute values ------------------------------------------------------------

int64_t leadingDigits(std::string_view s) {
  int64_t v = 0;
  for (char c : s) {
    // The limit is tested before the digit is added, so v * 10 + 9 still fits. "12pt" gives 12,
    // and text without a leading digit gives 0.
    if (c < '0' || c > '9' || v > (INT64_MAX - 9) / 10) break;  // absurd lengths stop growing
    v = v * 10 + (c - '0');
  }
  return v;
}

int64_t signedDigits(std::string_view s) {
  bool negative = !s.empty() && s.front() == '-';
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
  // The magnitude is at most INT64_MAX, so negating it cannot overflow. A second sign stops the
  // digits at once: "--5" gives 0.
  int64_t v = leadingDigits(s);
  return negative ? -v : v;
}

// An empty value counts as off, and the comparison is case-sensitive.
bool onAttr(std::string_view s) { return s == "1" || s == "true"; }

std::string_view relAttr(const xml::Token& tok, std::string_view local) {
  const xml::Attr* plain = nullptr;
  for (const auto& a : tok.attrs) {
    if (a.local != local) continue;
    // A prefixed attribute wins wherever it stands: with id="256" and r:id="rId2", asking for "id"
    // gives "rId2". The first unprefixed one is only the fallback.
    if (!a.prefix.empty()) return a.value;
    if (!plain) plain = &a;
  }
  return plain ? std::string_view(plain->value) : std::string_view();
}

}  // namespace quillmere::parser::pptx
