// The opened presentation package and the small operations on it that the
// reader's parts share: the file table, relationship tables, part names from
// relationship targets, pictures as data URLs, and the number readers of the
// format's attributes.
//
// One Package lives for one read. It inflates each part at most once: XML
// parts that several slides use (layouts, masters, relationship parts) are
// kept, pictures are kept as their data URLs, and parts read once (slides,
// notes) are handed out without being kept.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "xml/tokenizer.h"
#include "zip/zip.h"

namespace quillmere::parser::pptx {

// One Relationship element, as written.
struct Rel {
  std::string id, type, target;
};

// A part's relationships: the elements in document order and the id table
// (Id -> Target; a later duplicate id replaces an earlier one).
struct RelTable {
  std::vector<Rel> list;
  std::map<std::string, std::string> byId;
  // The target of the id, or nullptr.
  const std::string* target(std::string_view id) const;
};

class Package {
 public:
  // The bytes are not copied: keep them alive while the package is used.
  static Result<Package> open(std::string_view bytes, zip::Limits limits = {});

  Package(Package&&) noexcept;
  Package& operator=(Package&&) noexcept;
  ~Package();

  // Part names in byte order (directories left out).
  const std::vector<std::string>& names() const { return names_; }
  bool has(std::string_view name) const;

  // The part's bytes, kept for later calls. Errors are the zip reader's
  // ("entry not found: NAME", "entry too large: NAME (more than N bytes)",
  // "read NAME: CAUSE").
  Result<std::string_view> part(const std::string& name);
  // The part's bytes, not kept: for parts read exactly once.
  Result<std::string> take(const std::string& name);

  // The relationship table of a relationships part; nullptr when the part is
  // missing or cannot be read.
  const RelTable* rels(const std::string& relsPartName);
  // "data:" + type + ";base64," + payload of the part; nullopt when it is
  // missing or cannot be read. Each picture is encoded once.
  std::optional<std::string> dataUrl(const std::string& name);
  // Whether a picture of this name became a data URL in this read.
  bool pictureTaken(const std::string& name) const;

 private:
  Package() = default;
  Result<std::string> inflate(const std::string& name);

  std::unique_ptr<zip::Reader> zip_;
  std::unordered_map<std::string, const zip::Entry*> table_;  // the last entry of each name
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::string> kept_;
  std::unordered_map<std::string, std::optional<RelTable>> rels_;
  std::unordered_map<std::string, std::optional<std::string>> media_;
};

// --- part names ---------------------------------------------------------------
// ppt/slides/slide3.xml -> ppt/slides/_rels/slide3.xml.rels; "x" -> _rels/x.rels.
std::string slideRelsName(std::string_view partName);
// A target of the relationships part, as a part name: against the folder the
// relationships part describes, or from the package root when it starts
// with "/". Empty when nothing is left.
std::string resolveRelPath(std::string_view relsPartName, std::string_view target);
// Joins folder and target by the same rules, backslashes in the target read
// as slashes.
std::string normalizeZipPath(std::string_view folder, std::string_view target);
// The folder of a part name ("" for a name without "/").
std::string_view folderOf(std::string_view partName);

// --- relationships ---------------------------------------------------------------
RelTable parseRels(std::string_view relsXml);
// The first relationship whose Type ends with the suffix and whose Target is
// not empty, resolved; empty when none.
std::string relsOfType(const RelTable* rels, std::string_view relsPartName, std::string_view typeSuffix);

// The part the first relationship with this Id names, resolved against the
// source part's folder (backslashes read as slashes); empty when none.
std::string relsTargetByID(const RelTable* rels, std::string_view relsPartName, std::string_view id);
// Every relationship whose Type ends with the suffix and whose Target is not
// empty, resolved likewise, in document order.
std::vector<std::string> relsAllTargets(const RelTable* rels, std::string_view relsPartName, std::string_view typeSuffix);

// A target written in a slide's relationships as a part name: from the
// package root when it starts with "/", else against the slide's folder.
std::string slideTargetPart(std::string_view slidePart, std::string_view target);

// --- pictures --------------------------------------------------------------------
// The MIME type of a picture part, by its ending.
std::string_view mediaMime(std::string_view partName);
// The picture a slide's relationship target names, as a data URL.
std::optional<std::string> loadMedia(Package& pkg, std::string_view slidePart, std::string_view target);

// --- attribute values ------------------------------------------------------------
// The decimal digits at the start, no sign; 0 when there are none.
int64_t leadingDigits(std::string_view s);
// The same after an optional sign: a coordinate may be negative.
int64_t signedDigits(std::string_view s);
// "1" or "true".
bool onAttr(std::string_view s);
// The value of the relationship-namespace attribute with this local name
// (r:id, r:embed): one with a prefix first, so a plain id="256" beside r:id
// is passed over; else the unprefixed one.
std::string_view relAttr(const xml::Token& tok, std::string_view local);

}  // namespace quillmere::parser::pptx
