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
