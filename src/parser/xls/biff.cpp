#include "parser/xls/biff.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/utf8.h"

namespace quillmere::parser::xls {

bool plainAscii(std::string_view bytes) {
  bool plain = true;
  for (unsigned char c : bytes) plain &= c != 0 && c < 0x80;
  return plain;
}

void appendBiffChars(std::string& out, std::string_view bytes, bool wide) {
  if (!wide) {
    // Most texts are plain ASCII: taken as they are.
    if (plainAscii(bytes)) {
      out.append(bytes);
      return;
    }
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

size_t formatNumberTo(char* out, double v) {
  if (std::isnan(v)) return std::memcpy(out, "NaN", 3), 3;
  if (std::isinf(v)) return std::memcpy(out, v > 0 ? "+Inf" : "-Inf", 4), 4;
  if (std::fabs(v) < 1e15 && v == std::trunc(v))
    return static_cast<size_t>(std::to_chars(out, out + kNumberTextChars, static_cast<long long>(v)).ptr - out);
  // The shortest digits of v have a decimal exponent from -4 to 5 exactly
  // when |v| lies in [1e-4, 1e6): no shorter text reads back as v across
  // either bound. In that span the fixed form holds those same digits.
  const double a = std::fabs(v);
  auto form = a >= 1e-4 && a < 1e6 ? std::chars_format::fixed : std::chars_format::scientific;
  return static_cast<size_t>(std::to_chars(out, out + kNumberTextChars, v, form).ptr - out);
}

std::string formatNumber(double v) {
  char buf[kNumberTextChars];
  return std::string(buf, formatNumberTo(buf, v));
}

std::optional<std::string_view> RecordWalk::bytes(size_t pos, size_t len) {
  if (!ranges_) return s_.substr(pos, len);
  if (pos >= winStart_ && pos - winStart_ <= s_.size() && s_.size() - (pos - winStart_) >= len)
    return s_.substr(pos - winStart_, len);
  // A window of records at a time: a view into the file where the stream's
  // blocks there are consecutive, else one reused buffer of the container's.
  constexpr size_t kWindow = 256u << 10;
  size_t want = static_cast<size_t>(std::min<uint64_t>(size_ - pos, std::max(kWindow, len)));
  auto v = ranges_->view(pos, want);
  if (!v) return std::nullopt;
  s_ = *v;
  winStart_ = pos;
  return s_.substr(0, len);
}

bool RecordWalk::at(size_t pos, Record& r, bool& cut) {
  cut = false;
  if (size_ - pos < 4) return false;
  auto head = bytes(pos, 4);
  if (!head) {
    cut = true;
    return false;
  }
  size_t len = le16(*head, 2);
  if (size_ - pos - 4 < len) {
    cut = true;
    return false;
  }
  auto whole = bytes(pos, 4 + len);
  if (!whole) {
    cut = true;
    return false;
  }
  r.type = le16(*whole, 0);
  r.body = whole->substr(4);
  r.offset = pos;
  return true;
}

bool RecordWalk::nextAcross(Record& r) {
  bool cut;
  if (!at(pos_, r, cut)) {
    truncated_ = cut;
    pos_ = static_cast<size_t>(size_);
    return false;
  }
  pos_ += 4 + r.body.size();
  return true;
}

bool RecordWalk::peek(Record& r) {
  bool cut;
  return at(pos_, r, cut);
}

}  // namespace quillmere::parser::xls
