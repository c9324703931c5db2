// An Office Open XML package as the workbook reader sees it: zip entries read
// within the caps, part names resolved case-insensitively, and relationships
// found by type in both the transitional and the Strict namespace.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "zip/zip.h"

namespace quillmere::parser::xlsx {

struct Relationship {
  std::string id;
  std::string type;
  std::string target;  // resolved part name (no leading "/"), or as written when external
  bool external = false;
};

// `type` is the relationship type `kind` ("officeDocument", "worksheet",
// "sharedStrings", "styles", "theme", "drawing", "image", ...) in either
// namespace.
bool relTypeIs(std::string_view type, std::string_view kind);

// "xl/worksheets/../media/a.png" style resolution of a target against the
// part that holds the relationship; an absolute target ("/xl/a.xml") is taken
// from the package root.
std::string relationshipTarget(std::string_view sourcePart, std::string_view target);

class Package {
 public:
  // A zip package; the bytes must outlive it.
  static Result<Package> open(std::string_view bytes, zip::Limits limits = {});
  // Parts held in memory, by part name (tests and fuzzing build packages so).
  static Package fromParts(std::map<std::string, std::string> parts);

  // The stored name of a part: exact, else the first one equal ignoring
  // ASCII case (part names are case-insensitive). nullptr when missing.
  const std::string* find(std::string_view part) const;
  bool contains(std::string_view part) const { return find(part) != nullptr; }
  // Every part's stored name, in the package's order.
  std::vector<std::string> partNames() const;
  // The part's bytes, within the caps. Errors as zip::Reader::read, or
  // "entry not found: NAME".
  Result<std::string> read(std::string_view part);
  // A part's bytes read in order, a piece at a time (zip parts are inflated
  // as they are read, within the caps). The package must outlive it.
  class PartStream {
   public:
    // Up to `n` more bytes; 0 at the end.
    Result<size_t> read(char* dst, size_t n);
    // The size the package declares (a hint only).
    uint64_t declaredSize() const { return size_; }

   private:
    friend class Package;
    std::optional<zip::Reader::Stream> zip_;
    std::string_view mem_;
    size_t pos_ = 0;
    uint64_t size_ = 0;
  };
  Result<PartStream> stream(std::string_view part);

  // The relationships of a part ("" for the package itself), in file order;
  // empty when it has none or they cannot be read.
  std::vector<Relationship> relationships(std::string_view part);
  // The first relationship of that kind, or nullptr.
  static const Relationship* firstOfType(const std::vector<Relationship>& rels, std::string_view kind);
  static const Relationship* byId(const std::vector<Relationship>& rels, std::string_view id);

 private:
  Package() = default;
  std::optional<zip::Reader> zip_;
  std::map<std::string, std::string, std::less<>> parts_;  // when not a zip
  // Lower-cased part name -> stored name; built on the first look-up that
  // misses the exact name.
  mutable std::unordered_map<std::string, const std::string*> folded_;
  mutable bool foldedBuilt_ = false;
};

}  // namespace quillmere::parser::xlsx
