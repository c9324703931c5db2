/*
 * Walks a JSON text once from left to right and calls a SAX handler as each value, key and bracket
 * is met. ScanJson makes a Scanner per call; its run loop reads a value, then takes commas and
 * closing brackets until another value is due or the text ends. Open containers sit on an explicit
 * bit stack, so deep nesting grows that vector and not the call stack. Events go out during the
 * walk, so what a handler has built counts only once the result is Done.
 */
#include "core/json_scan.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/percent.h"
#include "base/utf8.h"

namespace quillmere::core {

namespace {

using Sax = nlohmann::json_sax<nlohmann::ordered_json>;

// Bytes a string's plain run stops at: the quote, the backslash and the
// control characters JSON forbids inside strings.
constexpr std::array<bool, 256> kStringStop = [] {
  // Indexed by unsigned byte value: the lookups cast through unsigned char, since a plain char may
  // be negative from 0x80 up. Those bytes stay false, so multi-byte UTF-8 text is copied as part
  // of a run.
  std::array<bool, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = true;
  t['"'] = true;
  t['\\'] = true;
  return t;
}();

inline bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }


class Scanner {
 public:
  Scanner(std::string_view text, Sax& sax) : p_(text.data()), end_(text.data() + text.size()), sax_(sax) {}

  JsonScan run() {
    if (end_ - p_ >= 1 && static_cast<unsigned char>(*p_) == 0xEF) {
      if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB || static_cast<unsigned char>(p_[2]) != 0xBF)
        return JsonScan::Malformed;
      p_ += 3;
    }
    // Each pass reads one value, then the separators and closing brackets
    // after it, up to the next value or the end.
    for (;;) {
      skipSpace();
      if (p_ == end_) return JsonScan::Malformed;
      switch (*p_) {
        case '{':
          ++p_;
          if (!sax_.start_object(static_cast<std::size_t>(-1))) return JsonScan::Stopped;
          skipSpace();
          if (p_ < end_ && *p_ == '}') {
            ++p_;
            if (!sax_.end_object()) return JsonScan::Stopped;
            break;
          }
          // The object is pushed before its first key is read, and the next pass reads that key's
          // value. A closing brace is accepted only right after the opening one or after a value,
          // so {"a":1,} fails in member().
          objects_.push_back(true);
          if (JsonScan k = member(); k != JsonScan::Done) return k;
          continue;
        case '[':
          ++p_;
          if (!sax_.start_array(static_cast<std::size_t>(-1))) return JsonScan::Stopped;
          skipSpace();
          if (p_ < end_ && *p_ == ']') {
            ++p_;
            if (!sax_.end_array()) return JsonScan::Stopped;
            break;
          }
          objects_.push_back(false);
          continue;
        case '"':
          ++p_;
          if (!readString()) return JsonScan::Malformed;
          if (!sax_.string(str_)) return JsonScan::Stopped;
          break;
        case 't':
          if (!literal("true")) return JsonScan::Malformed;
          if (!sax_.boolean(true)) return JsonScan::Stopped;
          break;
        case 'f':
          if (!literal("false")) return JsonScan::Malformed;
          if (!sax_.boolean(false)) return JsonScan::Stopped;
          break;
        case 'n':
          if (!literal("null")) return JsonScan::Malformed;
          if (!sax_.null()) return JsonScan::Stopped;
          break;
        default:
          if (*p_ == '-' || isDigit(*p_)) {
            if (JsonScan n = number(); n != JsonScan::Done) return n;
            break;
          }
          return JsonScan::Malformed;
      }
      // After a value: separators and closing brackets.
      for (;;) {
        skipSpace();
        // An empty stack means the top-level value is complete and only white space may follow: "1
        // 2" is malformed, though the handler has already been given the 1.
        if (objects_.empty()) return p_ == end_ ? JsonScan::Done : JsonScan::Malformed;
        if (p_ == end_) return JsonScan::Malformed;
        const char c = *p_++;
        if (objects_.back()) {
          if (c == ',') {
            if (JsonScan k = member(); k != JsonScan::Done) return k;
            break;
          }
          if (c != '}') return JsonScan::Malformed;
          // Stay in this loop after a close: the finished container is itself a value, so its
          // parent's comma or bracket comes next. In [[1]] both closing brackets are taken here in
          // turn.
          objects_.pop_back();
          if (!sax_.end_object()) return JsonScan::Stopped;
        } else {
          // The next pass must find a value, so in [1,] the bracket reaches the default case and
          // is malformed.
          if (c == ',') break;
          if (c != ']') return JsonScan::Malformed;
          objects_.pop_back();
          if (!sax_.end_array()) return JsonScan::Stopped;
        }
      }
    }
  }

 private:
  void skipSpace() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
  }

  // A member's key and its colon; the value follows.
  JsonScan member() {
    skipSpace();
    if (p_ == end_ || *p_ != '"') return JsonScan::Malformed;
    ++p_;
    if (!readString()) return JsonScan::Malformed;
    if (!sax_.key(str_)) return JsonScan::Stopped;
    skipSpace();
    if (p_ == end_ || *p_ != ':') return JsonScan::Malformed;
    ++p_;
    return JsonScan::Done;
  }

  bool literal(std::string_view word) {
    // The length test comes first so that the view never reaches past end_. Letters right after
    // the word, as in truex, are refused by the separator loop in run().
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  // The string after its opening quote, into str_; p_ ends past the closing quote.
  bool readString() {
    const char* run = p_;
    while (p_ < end_ && !kStringStop[static_cast<unsigned char>(*p_)]) ++p_;
    if (p_ == end_) return false;
    if (*p_ == '"') {
      str_.assign(run, p_);
      ++p_;
      return true;
    }
    // A backslash or a control character ended the run. Keep what was read and go on in pieces,
    // decoded escapes alternating with bulk copies of plain runs.
    str_.assign(run, p_);
    for (;;) {
      if (p_ == end_) return false;
      const char c = *p_;
      if (c == '"') {
        ++p_;
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        run = p_;
        while (p_ < end_ && !kStringStop[static_cast<unsigned char>(*p_)]) ++p_;
        str_.append(run, p_);
        continue;
      }
      if (++p_ == end_) return false;
      switch (*p_++) {
        case '"': str_ += '"'; break;
        case '\\': str_ += '\\'; break;
        case '/': str_ += '/'; break;
        case 'b': str_ += '\b'; break;
        case 'f': str_ += '\f'; break;
        case 'n': str_ += '\n'; break;
        case 'r': str_ += '\r'; break;
        case 't': str_ += '\t'; break;
        case 'u': {
          int cp = hex4();
          if (cp < 0) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            const int lo = hex4();
            // hex4's failure value of -1 is below 0xDC00, so this range test covers it too.
            if (lo < 0xDC00 || lo > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          base::appendUtf8(str_, static_cast<char32_t>(cp));
          break;
        }
        default:
          return false;
      }
    }
  }

  // Reads four hex digits and moves p_ past them, or returns -1 and leaves p_ where it was. 00e9
  // gives 14 * 16 + 9 = 233.
  int hex4() {
    if (end_ - p_ < 4) return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = base::hexDigitValue(p_[i]);
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    p_ += 4;
    return v;
  }

  // A number in JSON's grammar, reported as nlohmann's lexer does: whole
  // numbers as unsigned (or, with a minus, signed) integers when they fit,
  // everything else as a double; a double that overflows is malformed.
  JsonScan number() {
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_) return JsonScan::Malformed;
    // A leading zero ends the integer part, so 01 reads as the number 0 and the 1 is then refused
    // where a separator is due.
    if (*p_ == '0') {
      ++p_;
    } else if (isDigit(*p_)) {
      while (p_ < end_ && isDigit(*p_)) ++p_;
    } else {
      return JsonScan::Malformed;
    }
    const char* intEnd = p_;
    bool whole = true;
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || !isDigit(*p_)) return JsonScan::Malformed;
      while (p_ < end_ && isDigit(*p_)) ++p_;
      whole = false;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !isDigit(*p_)) return JsonScan::Malformed;
      while (p_ < end_ && isDigit(*p_)) ++p_;
      whole = false;
    }
    if (whole) {
      const char* digits = start + (negative ? 1 : 0);
      // With up to 18 digits the value is at most 999999999999999999, which fits both 64-bit
      // types, so this loop needs no overflow check.
      if (intEnd - digits <= 18) {
        std::uint64_t u = 0;
        for (const char* d = digits; d < intEnd; ++d) u = u * 10 + static_cast<std::uint64_t>(*d - '0');
        if (negative) return sax_.number_integer(-static_cast<std::int64_t>(u)) ? JsonScan::Done : JsonScan::Stopped;
        return sax_.number_unsigned(u) ? JsonScan::Done : JsonScan::Stopped;
      }
      // Longer integers are tried exactly and fall through to the double path when they do not
      // fit: 18446744073709551615 is still unsigned, 18446744073709551616 becomes a double.
      if (negative) {
        std::int64_t i = 0;
        auto r = std::from_chars(start, intEnd, i);
        if (r.ec == std::errc() && r.ptr == intEnd)
          return sax_.number_integer(i) ? JsonScan::Done : JsonScan::Stopped;
      } else {
        std::uint64_t u = 0;
        auto r = std::from_chars(start, intEnd, u);
        if (r.ec == std::errc() && r.ptr == intEnd)
          return sax_.number_unsigned(u) ? JsonScan::Done : JsonScan::Stopped;
      }
    }
    // Copied because strtod needs a terminating NUL, which the text need not have; the handler is
    // given the same spelling along with the value.
    num_.assign(start, p_);
    double d = 0;
    auto r = std::from_chars(num_.data(), num_.data() + num_.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
      // Underflow reads as a tiny or zero value, as strtod gives it.
      d = std::strtod(num_.c_str(), nullptr);
    } else if (r.ec != std::errc() || r.ptr != num_.data() + num_.size()) {
      return JsonScan::Malformed;
    }
    // An overflow such as 1e400 comes back from strtod as infinity and is refused here.
    if (!std::isfinite(d)) return JsonScan::Malformed;
    return sax_.number_float(d, num_) ? JsonScan::Done : JsonScan::Stopped;
  }

  const char* p_;
  const char* end_;
  Sax& sax_;
  std::vector<bool> objects_;  // the open containers, innermost last: true for an object
  std::string str_, num_;
};

}  // namespace

JsonScan ScanJson(std::string_view text, Sax& sax) { return Scanner(text, sax).run(); }

}  // namespace quillmere::core
