/*
 * Feeds a large part to its reader in bounded memory. PartWindows gathers pieces until it can cut
 * after an end tag, and carries the bytes behind the cut into the next window. ReadAhead fills
 * pieces on its own thread and passes them through full_, getting emptied ones back through free_;
 * mu_ guards what both threads touch.
 */
#include "parser/xlsx/windows.h"

#include <algorithm>
#include <cstring>

namespace quillmere::parser::xlsx {

namespace {

bool nameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// Just past the last end tag of `tag` ("</row>", or with a prefix "</x:row>"), or npos.
size_t lastEndTag(std::string_view b, std::string_view tag) {
  // For "row" the needle "row>" also ends "</arrow>" and "<row>", so what stands before each hit
  // is checked, after stepping back over a prefix.
  const std::string needle = std::string(tag) + ">";
  size_t p = b.size();
  while (p > 0 && (p = b.rfind(needle, p - 1)) != std::string_view::npos) {
    size_t q = p;
    if (q >= 1 && b[q - 1] == ':') {
      --q;
      while (q > 0 && nameChar(b[q - 1])) --q;
    }
    if (q >= 2 && b[q - 1] == '/' && b[q - 2] == '<') return p + needle.size();
  }
  return std::string_view::npos;
}

}  // namespace

Status PartWindows::readMore() {
  constexpr size_t kPiece = size_t(1) << 20;
  if (size_ + kPiece > cap_) {
    // 5 MB at first, then doubled whenever a further piece would not fit.
    const size_t want = std::max(cap_ * 2, kWindow + kPiece);
    std::unique_ptr<char[]> grown(new char[want]);
    std::copy_n(buf_.get(), size_, grown.get());
    buf_ = std::move(grown);
    cap_ = want;
  }
  auto got = source_(buf_.get() + size_, kPiece);
  if (!got.ok()) return makeError(got.error());
  size_ += *got;
  if (*got == 0) end_ = true;
  if (first_ && size_ >= 2 &&
      ((buf_[0] == '\xFF' && buf_[1] == '\xFE') || (buf_[0] == '\xFE' && buf_[1] == '\xFF')))
    whole_ = true;
  first_ = false;
  return {};
}

Status PartWindows::next(std::string_view& window, bool& last) {
  // What the last window left over moves to the front.
  std::copy(buf_.get() + used_, buf_.get() + size_, buf_.get());
  size_ -= used_;
  used_ = 0;
  for (;;) {
    const std::string_view have(buf_.get(), size_);
    if (end_) {
      window = have;
      last = true;
      used_ = size_;
      return {};
    }
    if (size_ >= kWindow && !whole_)
      if (size_t cut = lastEndTag(have, tag_); cut != std::string_view::npos) {
        window = have.substr(0, cut);
        last = false;
        used_ = cut;
        return {};
      }
    if (Status st = readMore(); !st.ok()) return st;
  }
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    // Set under the lock, so the thread cannot miss it between testing its condition and going to
    // sleep.
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void ReadAhead::run() {
  for (;;) {
    std::unique_ptr<Piece> p;
    {
      std::unique_lock<std::mutex> lk(mu_);
      cv_.wait(lk, [&] { return stop_ || full_.size() < kAhead; });
      if (stop_) return;
      if (!free_.empty()) {
        p = std::move(free_.back());
        free_.pop_back();
      }
    }
    // At most five pieces ever exist: three queued, one being read and this one.
    if (!p) p = std::make_unique<Piece>();
    auto got = source_(p->data.get(), kPiece);
    std::lock_guard<std::mutex> lk(mu_);
    if (!got.ok() || *got == 0) {
      if (!got.ok()) error_ = got.error();
      end_ = true;
      cv_.notify_all();
      return;
    }
    p->size = *got;
    full_.push_back(std::move(p));
    cv_.notify_all();
  }
}

Result<size_t> ReadAhead::read(char* dst, size_t n) {
  if (n == 0) return size_t(0);
  if (!current_ || at_ == current_->size) {
    std::unique_lock<std::mutex> lk(mu_);
    if (current_) free_.push_back(std::move(current_));
    // The woken thread needs the lock, which is held past the pop below, so it finds the place
    // already free.
    cv_.notify_all();
    cv_.wait(lk, [&] { return !full_.empty() || end_; });
    // Queued pieces go out before the end or an error is reported.
    if (full_.empty()) {
      if (error_) return makeError(*error_);
      return size_t(0);
    }
    current_ = std::move(full_.front());
    full_.pop_front();
    at_ = 0;
  }
  const size_t k = std::min(n, current_->size - at_);
  std::memcpy(dst, current_->data.get() + at_, k);
  at_ += k;
  return k;
}

PieceSource readAheadIfLarge(const PieceSource& source, uint64_t declaredSize, std::optional<ReadAhead>& ahead) {
  // An unknown core count is given as 0 and also means no thread.
  if (declaredSize < kReadAheadFrom || std::thread::hardware_concurrency() < 2) return source;
  ahead.emplace(source);
  return [&ahead](char* dst, size_t n) { return ahead->read(dst, n); };
}

}  // namespace quillmere::parser::xlsx
