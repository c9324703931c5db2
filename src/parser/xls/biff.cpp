#include "parser/xls/biff.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/utf8.h"

namespace quillmere::parser::xls {

void appendBiffChars(std::string& out, std::string_view bytes, bool wide) {
  if (!wide) {
    for (unsigned char c : bytes)
      if (c) base::appendUtf8(out, c);
    return;
  }
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (char16_t u = le16(bytes, i)) units.push_back(u);
  out += base::utf16ToUtf8(units);
}

std::string biffChars(std::string_view bytes, bool wide) {
  std::string out;
  appendBiffChars(out, bytes, wide);
  return out;
}

std::string biffString(std::string_view body, size_t at) {
  if (at > body.size() || body.size() - at < 3) return {};
  size_t count = le16(body, at);
  bool wide = body[at + 2] & 1;
  std::string_view chars = body.substr(at + 3);
  return biffChars(chars.substr(0, count * (wide ? 2 : 1)), wide);
}

double rkValue(uint32_t rk) {
  double v;
  if (rk & 2) {
    v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
  } else {
    uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 1) ? v / 100 : v;
}

std::string formatNumber(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (v == std::trunc(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  char buf[40];
  auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
  std::string_view sci(buf, static_cast<size_t>(end - buf));  // "-1.2345e+06"
  size_t e = sci.find('e');
  int exp = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
  if (exp < -4 || exp > 5) return std::string(sci);
  std::string_view mant = sci.substr(0, e);
  bool neg = mant[0] == '-';
  if (neg) mant.remove_prefix(1);
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  std::string out = neg ? "-" : "";
  if (exp < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exp - 1), '0');
    out += digits;
  } else {
    size_t intLen = static_cast<size_t>(exp) + 1;
    if (digits.size() <= intLen) {
      out += digits;
      out.append(intLen - digits.size(), '0');
    } else {
      out += digits.substr(0, intLen);
      out += '.';
      out += digits.substr(intLen);
    }
  }
  return out;
}

bool RecordWalk::at(size_t pos, Record& r, bool& cut) const {
  cut = false;
  if (s_.size() - pos < 4) return false;
  size_t len = le16(s_, pos + 2);
  if (s_.size() - pos - 4 < len) {
    cut = true;
    return false;
  }
  r.type = le16(s_, pos);
  r.body = s_.substr(pos + 4, len);
  r.offset = pos;
  return true;
}

bool RecordWalk::next(Record& r) {
  bool cut;
  if (!at(pos_, r, cut)) {
    truncated_ = cut;
    pos_ = s_.size();
    return false;
  }
  pos_ += 4 + r.body.size();
  return true;
}

bool RecordWalk::peek(Record& r) const {
  bool cut;
  return at(pos_, r, cut);
}

}  // namespace quillmere::parser::xls
