/*
 * Maps a legacy colour index to six hex digits through a constant table, so the views it returns
 * point at static storage and stay valid.
 */
#include "parser/xlsx/palette.h"

namespace quillmere::parser::xlsx {

namespace {

// Entries 8 to 15 repeat 0 to 7: index 10 gives FF0000, as index 2 does.
constexpr std::string_view kPalette[64] = {
    "000000", "FFFFFF", "FF0000", "00FF00", "0000FF", "FFFF00", "FF00FF", "00FFFF",  // 0-7
    "000000", "FFFFFF", "FF0000", "00FF00", "0000FF", "FFFF00", "FF00FF", "00FFFF",  // 8-15
    "800000", "008000", "000080", "808000", "800080", "008080", "C0C0C0", "808080",  // 16-23
    "9999FF", "993366", "FFFFCC", "CCFFFF", "660066", "FF8080", "0066CC", "CCCCFF",  // 24-31
    "000080", "FF00FF", "FFFF00", "00FFFF", "800080", "800000", "008080", "0000FF",  // 32-39
    "00CCFF", "CCFFFF", "CCFFCC", "FFFF99", "99CCFF", "FF99CC", "CC99FF", "FFCC99",  // 40-47
    "3366FF", "33CCCC", "99CC00", "FFCC00", "FF9900", "FF6600", "666699", "969696",  // 48-55
    "003366", "339966", "003300", "333300", "993300", "993366", "333399", "333333",  // 56-63
};

}  // namespace

std::string_view indexedColor(int64_t index) {
  // The index is signed, so negatives must be turned away before it serves as a subscript.
  if (index < 0 || index >= 64) return {};
  return kPalette[index];
}

}  // namespace quillmere::parser::xlsx
