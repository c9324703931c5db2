// The document model's JSON: a field-by-field encoder with the specified key
// order and a lenient decoder that recognises kinds by the keys present.
//
// Encoding never fails: invalid UTF-8 becomes U+FFFD, integers are written as
// integers and floats in their shortest form without a trailing ".0".
//
// Decoding: keys match case-insensitively (the last match wins); a value of the
// wrong JSON type fails the object holding it; a failing element of a list of
// blocks, inlines, rows, cells or footnote items is skipped (and counted in
// DecodeReport::skipped so save paths can report lost content); null is an
// empty list/map or an absent record. Input nested deeper than kMaxDepth is an
// error.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/document.h"

namespace quillmere::core {

inline constexpr int kMaxDepth = 200;

struct DecodeReport {
  // Elements of nested lists dropped because they failed to decode.
  std::size_t skipped = 0;
};

// The document decoder: one JSON object (null reads as an empty document).
Result<Document> DecodeDocument(std::string_view text, DecodeReport* report = nullptr);
// Same, over an already parsed value (object key order is kept by ordered_json).
Result<Document> DecodeDocumentValue(const nlohmann::ordered_json& value,
                                     DecodeReport* report = nullptr);
// unmarshalBlock / unmarshalInline / unmarshalCell.
Result<Block> DecodeBlock(std::string_view text, DecodeReport* report = nullptr);
Result<Inline> DecodeInline(std::string_view text, DecodeReport* report = nullptr);
Result<TableCell> DecodeCell(std::string_view text, DecodeReport* report = nullptr);

// Parses JSON text leniently for this model: duplicate keys are all kept in
// order, invalid UTF-8 becomes U+FFFD, nesting is bounded by kMaxDepth.
Result<nlohmann::ordered_json> ParseJson(std::string_view text);
// The same, refusing input with more than `maxContainers` objects and lists.
Result<nlohmann::ordered_json> ParseJson(std::string_view text, std::size_t maxContainers);
// Objects and lists a document, block, inline or cell text may hold: at most
// kMaxElements (document.h).

// The same parse as a stream of events, for decoders that fill their records
// directly instead of going through a tree. Subclasses handle the value
// events; a handler that returns false stops the parse, with the message it
// gave to fail() (or "json: malformed input"). Nesting deeper than kMaxDepth
// is refused by open(), which start_object/start_array must call.
class JsonEvents : public nlohmann::json_sax<nlohmann::ordered_json> {
 public:
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override;
  bool binary(binary_t&) override { return false; }
  const std::string& error() const { return error_; }

 protected:
  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }
  // Counts one more open object or array; false (with the message) beyond
  // kMaxDepth. close() undoes it.
  bool open();
  void close() { --depth_; }
  int depth() const { return depth_; }

 private:
  std::string error_;
  int depth_ = 0;
};
// Invalid UTF-8 and lone surrogate escapes are repaired first, as for
// ParseJson.
Status ParseJsonEvents(std::string_view text, JsonEvents& events);

std::string EncodeDocument(const Document& doc);
std::string EncodeBlock(const Block& block);
std::string EncodeInline(const Inline& in);
std::string EncodeCell(const TableCell& cell);
std::string EncodeWarnings(const std::vector<Warning>& warnings);  // always a list

// Appenders for callers that build larger JSON answers around a document
// (for example the open result {document, warnings, path}).
void AppendDocument(std::string& out, const Document& doc);
void AppendWarning(std::string& out, const Warning& w);
void AppendWarnings(std::string& out, const std::vector<Warning>& warnings);
// A JSON string literal with the required escapes; invalid UTF-8 -> U+FFFD.
void AppendJsonString(std::string& out, std::string_view s);
// Whether AppendJsonString copies `s` as it is between its quotes
// (printable ASCII other than '"' and '\\'), for writers that place such
// texts themselves.
bool JsonTextIsPlain(std::string_view s);
// The bytes AppendJsonString appends for `s`, quotes included, without
// writing them (for writers that size or limit their text first).
std::size_t JsonStringLength(std::string_view s);
// Any JSON value: integers as integers, floats in the shortest form ("12",
// "0.5", "1e-7", "1e+21"). Json objects come out with keys in byte order,
// ordered_json objects in their own order.
void AppendJsonValue(std::string& out, const Json& v);
void AppendJsonValue(std::string& out, const nlohmann::ordered_json& v);
void AppendFloat(std::string& out, double f);

}  // namespace quillmere::core
