// Pictures from documents are untrusted: a JPEG whose Huffman table claims
// more than 256 codes is refused before the decoder sees it.
#include <gtest/gtest.h>

#include <string>

#include "base/pictures.h"

namespace {

std::string jpegWithTable(int codesInFirstLength) {
  std::string j("\xFF\xD8", 2);
  // DHT: one table; the 16 counts, then that many symbols.
  std::string table(1, '\x00');
  std::string counts(16, '\0');
  int total = 0;
  for (int k = 0; k < 16 && total < codesInFirstLength; ++k) {
    int n = std::min(255, codesInFirstLength - total);
    counts[k] = static_cast<char>(n);
    total += n;
  }
  table += counts + std::string(static_cast<size_t>(total), '\x01');
  size_t len = table.size() + 2;
  j += std::string("\xFF\xC4", 2) + static_cast<char>(len >> 8) + static_cast<char>(len & 0xFF) + table;
  j += std::string("\xFF\xD9", 2);
  return j;
}

}  // namespace

TEST(Pictures, JpegHuffmanTablesBeyond256CodesAreRefused) {
  EXPECT_FALSE(quillmere::base::pictureInfo(jpegWithTable(300)).has_value());
  EXPECT_FALSE(quillmere::base::decodePixels(jpegWithTable(300), 3, {}).ok());
  // 256 codes are allowed through to the decoder (which then finds no frame).
  EXPECT_FALSE(quillmere::base::decodePixels(jpegWithTable(256), 3, {}).ok());
}

namespace {

std::string segment(unsigned char marker, const std::string& body) {
  size_t len = body.size() + 2;
  return std::string("\xFF", 1) + static_cast<char>(marker) + static_cast<char>(len >> 8) +
         static_cast<char>(len & 0xFF) + body;
}

std::string counts(std::initializer_list<int> firstCounts) {
  std::string c(16, '\0');
  size_t k = 0;
  for (int n : firstCounts) c[k++] = static_cast<char>(n);
  return c;
}

}  // namespace

// The decoder reads tables while the segment's declared count lasts, not up
// to its end: a table starting in the last byte of a segment takes its 16
// counts, and its codes, from whatever follows.
TEST(Pictures, JpegHuffmanTablesAreReadAsTheDecoderReadsThem) {
  const std::string soi("\xFF\xD8", 2), eoi("\xFF\xD9", 2);
  const std::string emptyTable = std::string(1, '\0') + counts({});
  const std::string oneCode = std::string(1, '\0') + counts({1}) + std::string(1, '\x05');
  // A segment one byte longer than its empty table: the second table's class
  // byte is inside, its counts (200 + 100 codes) come from the bytes after it.
  const std::string straddling = soi + segment(0xC4, emptyTable + std::string(1, '\0')) + counts({200, 100}) +
                                 std::string(300, '\x01') + eoi;
  struct Case {
    const char* what;
    std::string bytes;
    bool sound;
  } cases[] = {
      {"two sound tables in one segment", soi + segment(0xC4, emptyTable + oneCode) + eoi, true},
      {"a table past the segment's end claiming 300 codes", straddling, false},
      {"a table overrunning the declared length", soi + std::string("\xFF\xC4\x00\x12", 4) + oneCode + eoi, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quillmere::base::jpegHuffmanTablesSound(c.bytes), c.sound) << c.what;
  EXPECT_FALSE(quillmere::base::pictureInfo(straddling).has_value());
}
