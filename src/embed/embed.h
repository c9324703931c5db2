// The file tree built into the executable: the page (keys "app/...") and the
// built-in data (keys "data/..."). Nothing of it is read from disk at run time.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

namespace quillmere::embed {

struct Entry {
  std::string_view path;
  std::string_view data;
  std::string_view mime;
};

// Sorted by path. Generated at build time.
const std::vector<Entry>& entries();
std::optional<Entry> find(std::string_view path);

// Keys of the built-in data.
inline constexpr std::string_view kEnUsAff = "data/dicts/en_US.aff";
inline constexpr std::string_view kEnUsDic = "data/dicts/en_US.dic";
inline constexpr std::string_view kJiebaDict = "data/chinese/dict.txt";
inline constexpr std::string_view kFontSans = "data/fonts/LiberationSans-Regular.ttf";
inline constexpr std::string_view kFontSansBold = "data/fonts/LiberationSans-Bold.ttf";
inline constexpr std::string_view kFontMono = "data/fonts/LiberationMono-Regular.ttf";
inline constexpr std::string_view kFontSerifCjk = "data/fonts/NotoSerifCJK-Regular.ttc";

}  // namespace quillmere::embed
