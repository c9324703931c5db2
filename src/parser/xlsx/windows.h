// Large parts read a window at a time as they inflate, so that neither a big
// sheet nor a big string table is ever held whole, and inflated ahead of the
// reader on a thread of its own.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.h"

namespace quillmere::parser::xlsx {

// Fills up to n bytes of a part, in order, and gives 0 at the end.
using PieceSource = std::function<Result<size_t>(char* dst, size_t n)>;

// The windows of a part, in order: each of a few MB, cut just after an end
// tag of `tag` (with or without a prefix) so that no such element is split,
// the last one holding the rest. One buffer is reused for all of them. A part
// in UTF-16 is given whole: the tokenizer converts it whole.
class PartWindows {
 public:
  PartWindows(const PieceSource& source, std::string_view tag) : source_(source), tag_(tag) {}
  // The next window (valid until the next call) and whether it is the last.
  Status next(std::string_view& window, bool& last);

  static constexpr size_t kWindow = size_t(4) << 20;

 private:
  Status readMore();

  const PieceSource& source_;
  std::string tag_;
  // A plain buffer: filled by the inflater, never cleared first.
  std::unique_ptr<char[]> buf_;
  size_t cap_ = 0, size_ = 0, used_ = 0;
  bool end_ = false, whole_ = false, first_ = true;
};

// Parts at least this large (declared) are worth inflating ahead.
inline constexpr uint64_t kReadAheadFrom = PartWindows::kWindow;

// A source run on a thread of its own, a few pieces ahead of the reader, so
// that inflating and reading run side by side instead of taking turns. Bytes,
// the end and an error come in the order the source gives them; the source
// is not called once this is destroyed.
class ReadAhead {
 public:
  explicit ReadAhead(PieceSource source) : source_(std::move(source)), thread_([this] { run(); }) {}
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead();

  Result<size_t> read(char* dst, size_t n);

 private:
  static constexpr size_t kPiece = size_t(1) << 20;
  static constexpr size_t kAhead = 4;
  struct Piece {
    std::unique_ptr<char[]> data{new char[kPiece]};
    size_t size = 0;
  };
  void run();

  PieceSource source_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::unique_ptr<Piece>> full_;  // filled, in order
  std::vector<std::unique_ptr<Piece>> free_;
  std::optional<std::string> error_;
  bool end_ = false, stop_ = false;
  std::unique_ptr<Piece> current_;  // being handed out, on the reader's thread only
  size_t at_ = 0;
  std::thread thread_;  // last: it starts once the rest is set up
};

// `source` as read: through a ReadAhead when the part is large and there is a
// second core, else as it is. `ahead` holds the ReadAhead; keep it alive
// while the result is used.
PieceSource readAheadIfLarge(const PieceSource& source, uint64_t declaredSize, std::optional<ReadAhead>& ahead);

}  // namespace quillmere::parser::xlsx
