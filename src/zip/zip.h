// Zip packages: a reader over bytes in memory, with caps for untrusted input,
// and a deterministic writer (deflate, entries in the order given, zero DOS
// date and time, no extra fields, no comment).
//
// Reading:
//   auto zr = zip::Reader::open(bytes);          // bytes must outlive the reader
//   if (!zr) return makeError("open zip: " + zr.error());
//   for (const auto& e : zr->entries()) ...      // archive order
//   auto part = zr->read("word/document.xml");   // first entry with that exact name
//   if (!part) ...part.error()...                 // e.g. "entry not found: word/document.xml"
//
// Writing:
//   zip::Writer w;
//   w.add("[Content_Types].xml", xml);
//   auto bytes = w.finish();                      // or w.writeTo(path): atomic replace
//
// Errors are short lower-case texts without a step prefix; callers add theirs
// ("open zip: ", "close zip: ").
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <sys/types.h>
#include <vector>

#include "base/result.h"

namespace quillmere::zip {

// Caps for untrusted packages. The entry and total caps count uncompressed
// bytes and are enforced while inflating, so a header that understates the
// size does not get past them.
struct Limits {
  uint64_t maxEntrySize = 256ull << 20;  // per entry
  uint64_t maxTotalSize = 1ull << 30;    // all entries read from one reader
  uint64_t maxEntries = 100000;
};

struct Entry {
  std::string name;             // as stored (UTF-8; CP437 names are converted)
  uint64_t size = 0;            // uncompressed size as declared by the archive
  uint64_t compressedSize = 0;
  uint64_t index = 0;           // position in the archive
  bool isDir() const { return !name.empty() && name.back() == '/'; }
};

class Reader {
 public:
  // Opens the archive held in `bytes` (not copied: keep them alive).
  // Fails with e.g. "not a zip archive" or "too many entries (more than 100000)".
  static Result<Reader> open(std::string_view bytes, Limits limits = {});

  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;
  ~Reader();

  // All entries in archive order (directories included).
  const std::vector<Entry>& entries() const { return entries_; }
  // The first entry with exactly that name, or nullptr.
  const Entry* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }

  // The uncompressed bytes of the first entry with exactly that name.
  // Errors: "entry not found: NAME", "entry too large: NAME (more than N
  // bytes)", "archive too large (more than N bytes uncompressed)",
  // "read NAME: CAUSE".
  Result<std::string> read(std::string_view name);
  Result<std::string> read(const Entry& entry);

  // An entry's uncompressed bytes read in order, a piece at a time, within
  // the same caps as read(), for parts too large to hold whole. The reader
  // must outlive the stream.
  class Stream {
   public:
    Stream(Stream&&) noexcept;
    Stream& operator=(Stream&&) noexcept;
    ~Stream();
    // Up to `n` more bytes into `dst`; 0 at the end. Errors as read().
    Result<size_t> read(char* dst, size_t n);

   private:
    friend class Reader;
    Stream() = default;
    struct State;
    std::unique_ptr<State> s_;
  };
  Result<Stream> stream(const Entry& entry);

  // Uncompressed bytes handed out so far (counts against maxTotalSize).
  uint64_t totalRead() const { return totalRead_; }

 private:
  struct Handle;
  Reader() = default;
  std::unique_ptr<Handle> h_;
  std::vector<Entry> entries_;
  std::unordered_map<std::string_view, size_t> byName_;  // first entry of each name
  Limits limits_;
  uint64_t totalRead_ = 0;
};

class Writer {
 public:
  // Adds an entry, compressed with deflate, after those added before. The
  // data is copied. Fails on an empty or duplicate name.
  Status add(std::string_view name, std::string_view data);
  // The same, taking the data over without a copy.
  Status addOwned(std::string_view name, std::string&& data);
  // An entry whose data is made in pieces: `make` gets a function to hand
  // each piece to, in order. The pieces are deflated as they come, so large
  // data is never held whole; the bytes equal those of add() with the pieces
  // joined.
  using Emit = std::function<void(std::string_view)>;
  Status addMade(std::string_view name, const std::function<void(const Emit&)>& make);
  size_t size() const { return entries_.size(); }

  // The whole package.
  Result<std::string> finish() const;
  // The whole package written to `path` through base::atomicReplace (a
  // temporary file beside it, then a rename; the old file survives failure).
  Status writeTo(const std::string& path, mode_t mode = 0644) const;

 private:
  struct Made;  // data deflated while it was made
  std::vector<std::pair<std::string, std::string>> entries_;
  std::vector<std::shared_ptr<const Made>> made_;  // by entry; null for plain data
  std::unordered_set<std::string> names_;  // every entry's, for the duplicate check
};

// A part name inside a package: `target` taken relative to the folder
// `baseDir` ("word", "xl/worksheets", "" for the root), or from the root when
// it starts with "/"; "." and ".." segments resolved; no leading "/".
std::string resolvePartName(std::string_view baseDir, std::string_view target);

}  // namespace quillmere::zip
