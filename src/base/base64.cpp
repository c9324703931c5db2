/*
 * Converts bytes to base64 text and back, three bytes to four characters at a time. Encoding uses
 * the standard alphabet; decoding looks characters up in a reverse table for the standard or the
 * URL alphabet, built once on first use, and returns an error instead of partial output.
 */
#include "base/base64.h"

#include <array>

namespace quillmere::base {

static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static const char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using DecodeTable = std::array<signed char, 256>;

static DecodeTable makeTable(const char* alphabet) {
  DecodeTable t{};
  // -1 marks bytes outside the alphabet; 0 could not, being the value of 'A'.
  t.fill(-1);
  for (int k = 0; k < 64; ++k) t[static_cast<unsigned char>(alphabet[k])] = static_cast<signed char>(k);
  return t;
}

std::string base64Encode(std::string_view data) {
  std::string out;
  // Each started group of three bytes becomes four characters: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  auto b = [&](size_t k) { return static_cast<unsigned char>(data[k]); };
  for (; i + 3 <= data.size(); i += 3) {
    unsigned v = (b(i) << 16) | (b(i + 1) << 8) | b(i + 2);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  size_t rest = data.size() - i;
  if (rest == 1) {
    // One byte left: "M" (0x4D) gives the values 19 and 16, hence "TQ==".
    unsigned v = b(i) << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.append("==");
  } else if (rest == 2) {
    unsigned v = (b(i) << 16) | (b(i + 1) << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

Result<std::string> base64Decode(std::string_view text, Base64Options opts) {
  static const DecodeTable standard = makeTable(kAlphabet);
  static const DecodeTable urlSafe = makeTable(kUrlAlphabet);
  const DecodeTable& table = opts.urlSafe ? urlSafe : standard;
  std::string joined;
  if (opts.skipLineBreaks && text.find_first_of("\r\n") != std::string_view::npos) {
    joined.reserve(text.size());
    for (char c : text)
      if (c != '\r' && c != '\n') joined.push_back(c);
    // text now views joined, which is declared outside this block to stay alive. Error positions
    // then count without the line breaks.
    text = joined;
  }
  if (text.size() % 4 != 0) return makeError("illegal base64 data: length");
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      unsigned char c = static_cast<unsigned char>(text[i + k]);
      // Padding is accepted only in the last two places of the last group. Elsewhere '=' reaches
      // the table lookup, where it is -1, and fails; a character after padding, as in "TQ=A",
      // fails on pad > 0.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0 || table[c] < 0) return makeError("illegal base64 data at input byte " + std::to_string(i + k));
      v[k] = table[c];
    }
    unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>((n >> 16) & 255));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 255));
    if (pad < 1) out.push_back(static_cast<char>(n & 255));
    // Strict: unused bits of the final quantum must be zero.
    if ((pad == 1 && (v[2] & 3)) || (pad == 2 && (v[1] & 15)))
      return makeError("illegal base64 data at input byte " + std::to_string(i));
  }
  return out;
}

}  // namespace quillmere::base
