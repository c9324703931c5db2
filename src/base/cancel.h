// Work its caller may give up on: the HTTP server runs a request's work
// under a scope that knows whether the client is still there, and long
// reads ask `cancelled()` as they go, so a client that left stops the work
// it started. Without a scope (the bound operations, tests) nothing is
// ever cancelled.
#pragma once
#include <chrono>
#include <functional>

namespace quillmere::base {

class CancelScope {
 public:
  // `gone` is asked at most every `interval`, on the thread that made the
  // scope; once it says true, it stays true.
  explicit CancelScope(std::function<bool()> gone,
                       std::chrono::steady_clock::duration interval = std::chrono::milliseconds(50));
  ~CancelScope();
  CancelScope(const CancelScope&) = delete;
  CancelScope& operator=(const CancelScope&) = delete;

 private:
  friend bool cancelled();
  std::function<bool()> gone_;
  std::chrono::steady_clock::duration interval_;
  std::chrono::steady_clock::time_point next_;
  unsigned calls_ = 0;
  bool cancelled_ = false;
  CancelScope* outer_;
};

// Whether the innermost scope of this thread was given up on. Cheap enough
// to ask once per cell: the clock is read every few hundred calls.
bool cancelled();
// The error of work that stopped so.
inline constexpr const char* kGivenUp = "the read was given up: its client went away";

}  // namespace quillmere::base
