// OLE2 compound files (the container of .doc, .xls and .ppt) read from
// memory over libgsf. Only the root storage is listed and read: streams of
// nested storages (an embedded object's own WordDocument under ObjectPool)
// are never confused with the file's own. Every stream size the directory
// claims is checked against the file's size before anything is allocated.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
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

// Ranges of one stream read on demand, for streams read in pieces (the
// pictures of a .doc's Data stream): only the bytes asked for are touched,
// and with no copy where the stream's blocks there are consecutive. Keeps the
// container open; the bytes given to CompoundFile::Open must outlive it.
class StreamRanges {
 public:
  std::uint64_t size() const { return size_; }
  // Bytes [offset, offset + len), valid until the next call; none past the
  // stream's end or when a block cannot be read.
  std::optional<std::string_view> view(std::uint64_t offset, std::size_t len);

 private:
  friend class CompoundFile;
  std::shared_ptr<void> input_;  // the opened GsfInput
  std::uint64_t size_ = 0;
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
  // The stream for reading in ranges. Same errors.
  Result<StreamRanges> OpenRanges(std::string_view name) const;

 private:
  CompoundFile(void* infile, std::string_view bytes) : infile_(infile), bytes_(bytes), fileSize_(bytes.size()) {}
  // The opened stream (a GsfInput*) after the name and size checks.
  Result<void*> openChecked(std::string_view name) const;

  void* infile_ = nullptr;  // GsfInfile*
  std::string_view bytes_;
  std::uint64_t fileSize_ = 0;
  std::vector<Entry> entries_;
};

// Whether `bytes` are a compound file holding an encrypted Office Open XML
// package: the EncryptedPackage stream a password-protected .docx, .xlsx or
// .pptx is saved as.
bool isEncryptedPackage(std::string_view bytes);

}  // namespace quillmere::ole
