// The JSON scanner behind ParseJsonEvents (json.h): the same grammar and the
// same events, in the same order, as nlohmann's SAX parser, several times
// faster on large requests because it reads strings and numbers in place
// instead of a character at a time with position bookkeeping. Only its
// error messages are not its own: ParseJsonEvents has nlohmann's parser
// describe a malformed text.
#pragma once
#include <string_view>

#include <nlohmann/json.hpp>

namespace quillmere::core {

enum class JsonScan {
  Done,       // the whole text was one value; every handler returned true
  Stopped,    // a handler returned false
  Malformed,  // the text is not JSON (or holds a number too large for a double)
};

// Calls the handlers for the value `text` holds; a leading UTF-8 byte order
// mark and white space around the value are skipped. `text` must be valid
// UTF-8 without lone surrogate escapes (ParseJsonEvents ensures both).
JsonScan ScanJson(std::string_view text, nlohmann::json_sax<nlohmann::ordered_json>& sax);

}  // namespace quillmere::core
