// OLE2 compound files (the container of .doc, .xls and .ppt) read from
// memory over libgsf. Only the root storage is listed and read: streams of
// nested storages (an embedded object's own WordDocument under ObjectPool)
// are never confused with the file's own. Every stream size the directory
// claims is checked against the file's size before anything is allocated.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace quillmere::ole {

// One entry of the root storage.
struct Entry {
  std::string name;        // as stored (UTF-8; "\x05SummaryInformation" keeps its byte 5)
  std::uint64_t size = 0;  // the size the directory claims (0 for a storage)
  bool isStorage = false;
};

class CompoundFile {
 public:
  // Opens the container over `bytes`, which must outlive the object.
  // Error: the cause ("not a compound file" or libgsf's message).
  static Result<CompoundFile> Open(std::string_view bytes);

  CompoundFile(CompoundFile&& o) noexcept;
  CompoundFile& operator=(CompoundFile&& o) noexcept;
  CompoundFile(const CompoundFile&) = delete;
  CompoundFile& operator=(const CompoundFile&) = delete;
  ~CompoundFile();

  // The root storage's entries, in the container's order.
  const std::vector<Entry>& Entries() const { return entries_; }
  // The root entry of that name (compared without regard to ASCII case), or null.
  const Entry* Find(std::string_view name) const;
  // The whole stream of that name in the root storage. Errors: "no stream
  // <name>", "<name> is a storage", "stream <name>: damaged directory entry",
  // "stream <name>: size N exceeds the file size M", "stream <name>: read
  // failed at byte N".
  Result<std::string> ReadStream(std::string_view name) const;
  // The same bytes as a view, with no copy of ours: into the bytes given to
  // Open when the stream's blocks are consecutive, else into libgsf's own
  // assembled copy, which `hold` keeps alive. Same errors.
  Result<std::string_view> ViewStream(std::string_view name, std::shared_ptr<void>& hold) const;

 private:
  CompoundFile(void* infile, std::string_view bytes) : infile_(infile), bytes_(bytes), fileSize_(bytes.size()) {}
  // The opened stream (a GsfInput*) after the name and size checks.
  Result<void*> openChecked(std::string_view name) const;

  void* infile_ = nullptr;  // GsfInfile*
  std::string_view bytes_;
  std::uint64_t fileSize_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace quillmere::ole
