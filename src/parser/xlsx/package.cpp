/*
 * Gives one view of a package's parts, held either in an opened zip or in an in-memory map, and
 * resolves the relationships between them. Reads and streams first go through find, which turns
 * the requested name into its stored spelling. relationships derives the name of a part's .rels
 * entry, reads it the same way and resolves internal targets to part names that can be looked up
 * in turn.
 */
#include "parser/xlsx/package.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/percent.h"
#include "xml/tokenizer.h"

namespace quillmere::parser::xlsx {

bool relTypeIs(std::string_view type, std::string_view kind) {
  // The type must be one of these two bases followed by exactly `kind`. Without the length test,
  // kind "sheet" would also match a type ending in "/worksheet".
  for (std::string_view base : {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/",
                                "http://purl.oclc.org/ooxml/officeDocument/relationships/"}) {
    if (type.size() == base.size() + kind.size() && base::startsWith(type, base) && base::endsWith(type, kind))
      return true;
  }
  return false;
}

std::string relationshipTarget(std::string_view sourcePart, std::string_view target) {
  // Targets are URIs: percent escapes decoded; some writers use backslashes.
  std::string t = base::percentDecodeLenient(target);
  for (auto& c : t)
    if (c == '\\') c = '/';
  // Relative targets start from the folder of the source part: "xl/workbook.xml" gives "xl". A
  // source without a slash, or the empty one, gives the package root.
  size_t slash = sourcePart.rfind('/');
  return zip::resolvePartName(slash == std::string_view::npos ? std::string_view() : sourcePart.substr(0, slash), t);
}

Result<Package> Package::open(std::string_view bytes, zip::Limits limits) {
  auto zr = zip::Reader::open(bytes, limits);
  if (!zr.ok()) return zr.takeError();
  Package p;
  p.zip_.emplace(std::move(zr).value());
  return p;
}

Package Package::fromParts(std::map<std::string, std::string> parts) {
  Package p;
  for (auto& [k, v] : parts) p.parts_.emplace(k, std::move(v));
  return p;
}

const std::string* Package::find(std::string_view part) const {
  if (zip_) {
    if (const auto* e = zip_->find(part)) return &e->name;
  } else if (auto it = parts_.find(part); it != parts_.end()) {
    return &it->first;
  }
  // An exact match has failed, so fall back to ASCII case folding. The index is built once, on the
  // first such miss, and points at the stored names; of names differing only in case, the first
  // one entered wins.
  if (!foldedBuilt_) {
    if (zip_)
      for (const auto& e : zip_->entries()) folded_.emplace(base::toLowerAscii(e.name), &e.name);
    for (const auto& [k, v] : parts_) folded_.emplace(base::toLowerAscii(k), &k);
    foldedBuilt_ = true;
  }
  auto it = folded_.find(base::toLowerAscii(part));
  return it == folded_.end() ? nullptr : it->second;
}

std::vector<std::string> Package::partNames() const {
  std::vector<std::string> out;
  if (zip_)
    for (const auto& e : zip_->entries()) out.push_back(e.name);
  for (const auto& [k, v] : parts_) out.push_back(k);
  return out;
}

Result<std::string> Package::read(std::string_view part) {
  const std::string* name = find(part);
  if (!name) return makeError("entry not found: " + std::string(part));
  // find returned a key of this map, so the lookup cannot miss.
  if (!zip_) return parts_.find(*name)->second;
  return zip_->read(*name);
}

Result<Package::PartStream> Package::stream(std::string_view part) {
  const std::string* name = find(part);
  if (!name) return makeError("entry not found: " + std::string(part));
  PartStream ps;
  if (!zip_) {
    ps.mem_ = parts_.find(*name)->second;
    ps.size_ = ps.mem_.size();
    return ps;
  }
  const zip::Entry* e = zip_->find(*name);
  auto st = zip_->stream(*e);
  if (!st.ok()) return st.takeError();
  ps.zip_.emplace(std::move(st).value());
  ps.size_ = e->size;
  return ps;
}

Result<size_t> Package::PartStream::read(char* dst, size_t n) {
  if (zip_) return zip_->read(dst, n);
  // Clamped to what is left, so a 10-byte part read 4 at a time gives 4, 4, 2, then 0 at the end.
  const size_t k = std::min(n, mem_.size() - pos_);
  std::copy_n(mem_.data() + pos_, k, dst);
  pos_ += k;
  return k;
}

std::vector<Relationship> Package::relationships(std::string_view part) {
  std::string relsName;
  size_t slash = part.rfind('/');
  // The empty part stands for the package itself; "xl/workbook.xml" gives
  // "xl/_rels/workbook.xml.rels".
  if (part.empty()) {
    relsName = "_rels/.rels";
  } else if (slash == std::string_view::npos) {
    relsName = "_rels/" + std::string(part) + ".rels";
  } else {
    relsName = std::string(part.substr(0, slash)) + "/_rels/" + std::string(part.substr(slash + 1)) + ".rels";
  }
  std::vector<Relationship> out;
  // An absent or unreadable entry gives an empty list, not an error.
  if (!contains(relsName)) return out;
  auto xml = read(relsName);
  if (!xml.ok()) return out;
  xml::Tokenizer tz(*xml);
  xml::Token tok;
  while (tz.next(tok)) {
    if (!tok.isStart("Relationship")) continue;
    Relationship r;
    r.id = std::string(tok.attr("Id"));
    r.type = std::string(tok.attr("Type"));
    r.external = base::equalsFoldAscii(tok.attr("TargetMode"), "External");
    // External targets stay as written, since they name no part of the package.
    r.target = r.external ? std::string(tok.attr("Target")) : relationshipTarget(part, tok.attr("Target"));
    out.push_back(std::move(r));
  }
  return out;
}

// The result points into `rels`, so it lasts only as long as that vector is left unchanged.
const Relationship* Package::firstOfType(const std::vector<Relationship>& rels, std::string_view kind) {
  for (const auto& r : rels)
    if (!r.external && relTypeIs(r.type, kind)) return &r;
  return nullptr;
}

const Relationship* Package::byId(const std::vector<Relationship>& rels, std::string_view id) {
  for (const auto& r : rels)
    if (r.id == id) return &r;
  return nullptr;
}

}  // namespace quillmere::parser::xlsx
