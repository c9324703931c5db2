#include "parser/doc/word6.h"

#include <algorithm>

#include "base/codepage.h"
#include "parser/doc/raw_pass.h"
#include "parser/doc/text.h"

namespace quillmere::parser::doc {

int codepageOfLid(int lid) {
  switch (lid) {
    case 0x0404: case 0x0C04: case 0x1404: return 950;  // Chinese (Taiwan, Hong Kong, Macao)
    case 0x0804: case 0x1004: return 936;                // Chinese (PRC, Singapore)
    case 0x081A: case 0x141A: return 1250;               // Serbian and Bosnian in Latin letters
    case 0x0C1A: case 0x201A: return 1251;               // the same in Cyrillic
    case 0x082C: return 1251;                            // Azeri in Cyrillic
    default: break;
  }
  switch (lid & 0x3FF) {
    case 0x04: return 936;
    case 0x11: return 932;   // Japanese
    case 0x12: return 949;   // Korean
    case 0x1E: return 874;   // Thai
    case 0x2A: return 1258;  // Vietnamese
    case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1A: case 0x1B: case 0x1C: case 0x24:
      return 1250;  // Czech, Hungarian, Polish, Romanian, Croatian, Slovak, Albanian, Slovenian
    case 0x02: case 0x19: case 0x22: case 0x23: case 0x2F: case 0x3F: case 0x40: case 0x44: case 0x50:
      return 1251;  // Bulgarian, Russian, Ukrainian, Belarusian, Macedonian, Kazakh, Kyrgyz, Tatar, Mongolian
    case 0x08: return 1253;  // Greek
    case 0x1F: case 0x2C: return 1254;  // Turkish, Azeri
    case 0x0D: return 1255;  // Hebrew
    case 0x01: case 0x20: case 0x29: return 1256;  // Arabic, Urdu, Farsi
    case 0x25: case 0x26: case 0x27: return 1257;  // Estonian, Latvian, Lithuanian
    default: return 1252;
  }
}

OlderText readOlderText(ByteView wd, const Fib& fib) {
  OlderText out;
  out.codepage = codepageOfLid(fib.lid);
  const std::uint64_t from = fib.fcMin;
  std::uint64_t to = std::min<std::uint64_t>(fib.fcMac, wd.size());
  // ccpText of these versions, at 52: the main story's length.
  if (wd.size() >= 56) {
    const std::uint32_t ccpText = wd.u32(52);
    if (ccpText != 0 && from + ccpText <= to) to = from + ccpText;
  }
  std::vector<char32_t> text;
  if (from < to) {
    auto decoder = base::CodepageDecoder::ForCodepage(out.codepage);
    if (!decoder.ok()) decoder = base::CodepageDecoder::ForCodepage(1252);
    ByteView bytes = wd.sub(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    for (const auto& ch : decoder->decodeChars(bytes.bytes())) text.push_back(ch.cp);
  }
  out.blocks = blocksFromRaw(rawMarks(dropFieldCodes(std::move(text))), {});
  return out;
}

std::string olderVersionWarning(const Fib& fib, int codepage) {
  return "Word 6.0/95 格式的 .doc（nFib " + std::to_string(fib.nFib) + "）：已按代码页 " + std::to_string(codepage) +
         " 还原正文文字与表格，字体、段落格式、列表、图片与页码未还原，如需完全保真可另存为 .docx";
}

}  // namespace quillmere::parser::doc
