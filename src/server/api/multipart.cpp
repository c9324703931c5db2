/*
 * Finds an uploaded file in a multipart/form-data body held in memory. The boundary comes from the
 * request's content type, the body is cut into parts at that boundary, and the first part with the
 * wanted field name and a file name is returned. One lenient parser of "main; key=value" text
 * serves both the content type and each part's Content-Disposition. File bytes are not copied: a
 * part's data is a view into the body. A malformed body gives an error, not the parts read so far.
 */
#include "server/api/multipart.h"

#include "base/percent.h"

#include <utility>

#include "base/ascii.h"

namespace quillmere::server::api {

namespace {

constexpr size_t kMaxParts = 1000;
// 1,048,576 bytes, applied to one header line at a time.
constexpr size_t kMaxPartHeader = 1u << 20;

struct HeaderValue {
  std::string value;  // lower-cased main value
  std::vector<std::pair<std::string, std::string>> params;  // lower-cased keys

  // The key must be given in lower case. With duplicates the first wins. The pointer is into
  // params, so it is valid while this HeaderValue lives; null means absent.
  const std::string* param(std::string_view key) const {
    for (const auto& [k, v] : params)
      if (k == key) return &v;
    return nullptr;
  }
};


bool isSpecial(char c) {
  return std::string_view("()<>@,;:\\\"/[]?= ").find(c) != std::string_view::npos;
}

// "main; key=token; key="quoted \" text"" as used by Content-Type and
// Content-Disposition. Lenient: a malformed parameter ends the list.
HeaderValue parseHeaderValue(std::string_view s) {
  HeaderValue out;
  size_t semi = s.find(';');
  out.value = base::toLowerAscii(base::trimAscii(s.substr(0, semi)));
  if (semi == std::string_view::npos) return out;
  size_t i = semi + 1;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == ';')) ++i;
    size_t eq = s.find('=', i);
    if (eq == std::string_view::npos) break;
    std::string key = base::toLowerAscii(base::trimAscii(s.substr(i, eq - i)));
    i = eq + 1;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::string val;
    if (i < s.size() && s[i] == '"') {
      ++i;
      // "a\"b" in quotes gives a"b, while "C:\dir" stays as it is because d is not a special.
      // Without a closing quote the value runs to the end of the text.
      while (i < s.size() && s[i] != '"') {
        // Only specials are escaped: a Windows path keeps its backslashes.
        if (s[i] == '\\' && i + 1 < s.size() && isSpecial(s[i + 1])) ++i;
        val.push_back(s[i++]);
      }
      if (i < s.size()) ++i;  // closing quote
    } else {
      size_t end = s.find(';', i);
      if (end == std::string_view::npos) end = s.size();
      val = std::string(base::trimAscii(s.substr(i, end - i)));
      i = end;
    }
    if (!key.empty()) out.params.emplace_back(std::move(key), std::move(val));
  }
  return out;
}

// RFC 5987 ext-value: charset'language'percent-encoded. Only UTF-8 (and its
// ASCII subset) is taken; anything else is ignored.
std::optional<std::string> decodeExtValue(std::string_view v) {
  // "UTF-8''na%C3%AFve.txt" has its quotes at 5 and 6, and the text after the second decodes to
  // "naïve.txt". A broken escape rejects the whole value, and the caller then keeps the plain file
  // name.
  size_t q1 = v.find('\'');
  if (q1 == std::string_view::npos) return std::nullopt;
  size_t q2 = v.find('\'', q1 + 1);
  if (q2 == std::string_view::npos) return std::nullopt;
  std::string charset = base::toLowerAscii(v.substr(0, q1));
  if (charset != "utf-8" && charset != "us-ascii") return std::nullopt;
  std::string out;
  for (size_t i = q2 + 1; i < v.size(); ++i) {
    if (v[i] == '%') {
      if (i + 2 >= v.size()) return std::nullopt;
      int hi = base::hexDigitValue(v[i + 1]), lo = base::hexDigitValue(v[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(v[i]);
    }
  }
  return out;
}

// Position just past the line break at `pos` (CRLF or LF), or npos.
size_t skipLineBreak(std::string_view s, size_t pos) {
  while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;  // transport padding
  // substr shortens its length at the end of the text, so a missing break compares unequal and
  // nothing is read past the end. pos must not exceed s.size().
  if (s.substr(pos, 2) == "\r\n") return pos + 2;
  if (s.substr(pos, 1) == "\n") return pos + 1;
  return std::string_view::npos;
}

}  // namespace

Result<std::string> multipartBoundary(std::string_view contentType) {
  HeaderValue ct = parseHeaderValue(contentType);
  if (ct.value != "multipart/form-data")
    return makeError("request content type is not multipart/form-data");
  const std::string* b = ct.param("boundary");
  if (!b || b->empty() || b->size() > 70) return makeError("no multipart boundary param in content type");
  return *b;
}

Result<std::vector<FormPart>> parseMultipart(std::string_view body, std::string_view boundary) {
  const std::string delim = "--" + std::string(boundary);
  // The first delimiter opens a line (anything before it is preamble).
  size_t pos;
  if (body.substr(0, delim.size()) == delim) {
    pos = delim.size();
  } else {
    size_t f = body.find("\n" + delim);
    if (f == std::string_view::npos) return makeError("multipart: no parts");
    pos = f + 1 + delim.size();
  }
  std::vector<FormPart> parts;
  for (;;) {
    // At the top of each round pos is just past a delimiter. This is the one successful way out;
    // whatever follows the closing "--" is ignored, and "--b--" alone gives an empty list.
    if (body.substr(pos, 2) == "--") return parts;  // close delimiter
    size_t next = skipLineBreak(body, pos);
    if (next == std::string_view::npos) return makeError("multipart: malformed delimiter");
    pos = next;
    if (parts.size() >= kMaxParts) return makeError("multipart: too many parts");

    FormPart part;
    // Header lines up to an empty line.
    for (;;) {
      size_t eol = body.find('\n', pos);
      if (eol == std::string_view::npos) return makeError("multipart: unexpected end of body");
      if (eol - pos > kMaxPartHeader) return makeError("multipart: part header too large");
      std::string_view line = body.substr(pos, eol - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      pos = eol + 1;
      if (line.empty()) break;
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) return makeError("multipart: malformed part header");
      std::string_view name = base::trimAscii(line.substr(0, colon));
      std::string_view value = base::trimAscii(line.substr(colon + 1));
      if (base::equalsFoldAscii(name, "content-disposition")) {
        HeaderValue cd = parseHeaderValue(value);
        if (const std::string* n = cd.param("name")) part.name = *n;
        if (const std::string* f = cd.param("filename")) part.filename = *f;
        // filename* overrides filename whichever comes first, but only when it decodes.
        if (const std::string* fx = cd.param("filename*"))
          if (auto dec = decodeExtValue(*fx)) part.filename = *dec;
      } else if (base::equalsFoldAscii(name, "content-type")) {
        part.contentType = std::string(value);
      }
    }
    // Data up to the next delimiter at the start of a line.
    size_t search = pos;
    size_t dataEnd = std::string_view::npos;
    for (;;) {
      size_t f = body.find(delim, search);
      if (f == std::string_view::npos) return makeError("multipart: unexpected end of body");
      // A delimiter counts only at the start of a line, and the break before it is not data. In
      // "abc\r\n--b" with pos 0, f is 5 and dataEnd is 3, leaving "abc"; with a bare "\n", f is 4
      // and dataEnd is again 3.
      if (f >= pos + 1 && body[f - 1] == '\n') {
        dataEnd = (f >= pos + 2 && body[f - 2] == '\r') ? f - 2 : f - 1;
        size_t after = f + delim.size();
        // What follows must close the body or end the line. With the boundary "b", a data line
        // "--bc" fails this and the search goes on, so it stays part of the data.
        if (body.substr(after, 2) == "--" || skipLineBreak(body, after) != std::string_view::npos) {
          part.data = body.substr(pos, dataEnd - pos);
          pos = after;
          break;
        }
      } else if (f == pos && pos >= 1 && body[pos - 1] == '\n') {
        // Empty data right after the header block's blank line.
        size_t after = f + delim.size();
        // The line break that ended the headers also opens the delimiter's line here, so no byte
        // is taken off and the data is an empty view.
        if (body.substr(after, 2) == "--" || skipLineBreak(body, after) != std::string_view::npos) {
          part.data = body.substr(pos, 0);
          pos = after;
          break;
        }
      }
      search = f + 1;
    }
    parts.push_back(std::move(part));
  }
}

Result<FormPart> formFile(std::string_view contentType, std::string_view body, std::string_view field) {
  auto boundary = multipartBoundary(contentType);
  if (!boundary.ok()) return boundary.takeError();
  auto parts = parseMultipart(body, *boundary);
  if (!parts.ok()) return parts.takeError();
  // A plain text field of the same name is passed over, while an empty file name still counts as a
  // file. The returned copy's data still points into body.
  for (auto& p : *parts)
    if (p.name == field && p.filename.has_value()) return p;
  return makeError("no such file");
}

}  // namespace quillmere::server::api
