// Writes compound files for tests with libgsf's own writer, so the reader is
// checked against a container it did not make itself.
#pragma once
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace oletest {

// A stream by its path ("WordDocument", "ObjectPool/_1/WordDocument").
struct Stream {
  std::string path;
  std::string data;
};

inline std::string buildCompoundFile(const std::vector<Stream>& streams) {
  GsfOutput* mem = gsf_output_memory_new();
  GsfOutfile* root = gsf_outfile_msole_new(mem);
  std::map<std::string, GsfOutfile*> storages;
  auto storage = [&](const std::string& path) {
    GsfOutfile* parent = root;
    std::string sofar;
    std::size_t pos = 0;
    while (pos < path.size()) {
      std::size_t slash = path.find('/', pos);
      if (slash == std::string::npos) break;
      std::string name = path.substr(pos, slash - pos);
      sofar += "/" + name;
      auto it = storages.find(sofar);
      if (it == storages.end()) {
        GsfOutput* dir = gsf_outfile_new_child(parent, name.c_str(), TRUE);
        it = storages.emplace(sofar, GSF_OUTFILE(dir)).first;
      }
      parent = it->second;
      pos = slash + 1;
    }
    return std::make_pair(parent, path.substr(pos));
  };
  for (const auto& s : streams) {
    auto [parent, name] = storage(s.path);
    GsfOutput* out = gsf_outfile_new_child(parent, name.c_str(), FALSE);
    gsf_output_write(out, s.data.size(), reinterpret_cast<const guint8*>(s.data.data()));
    gsf_output_close(out);
    g_object_unref(out);
  }
  // Close the storages deepest first, then the root.
  for (auto it = storages.rbegin(); it != storages.rend(); ++it) {
    gsf_output_close(GSF_OUTPUT(it->second));
    g_object_unref(it->second);
  }
  gsf_output_close(GSF_OUTPUT(root));
  g_object_unref(root);
  const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(mem));
  std::string result(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(gsf_output_size(mem)));
  g_object_unref(mem);
  return result;
}

// Offset of a directory entry named `name` (ASCII) in a compound file: the
// UTF-16 name at the start of a 128-byte entry.
inline std::size_t directoryEntry(const std::string& file, const std::string& name) {
  std::string utf16;
  for (char c : name) {
    utf16 += c;
    utf16 += '\0';
  }
  for (std::size_t at = 512; at + 128 <= file.size(); at += 128)
    if (file.compare(at, utf16.size(), utf16) == 0 && file[at + utf16.size()] == 0) return at;
  return std::string::npos;
}

// Rewrites the size a directory entry claims for its stream.
inline void setClaimedSize(std::string& file, const std::string& name, std::uint32_t size) {
  std::size_t at = directoryEntry(file, name);
  if (at == std::string::npos) return;
  for (int i = 0; i < 4; ++i) file[at + 120 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
}

}  // namespace oletest
