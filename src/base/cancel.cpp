/*
 * Keeps a per-thread stack of scopes, linked through outer_, and lets cancelled() ask the
 * innermost one whether to stop; scopes must end in reverse order of creation, on the thread that
 * made them.
 */
#include "base/cancel.h"

namespace quillmere::base {

namespace {
thread_local CancelScope* t_scope = nullptr;
}  // namespace

CancelScope::CancelScope(std::function<bool()> gone, std::chrono::steady_clock::duration interval)
    : gone_(std::move(gone)), interval_(interval), next_(std::chrono::steady_clock::now() + interval), outer_(t_scope) {
  t_scope = this;
}

CancelScope::~CancelScope() { t_scope = outer_; }

bool cancelled() {
  CancelScope* s = t_scope;
  if (!s) return false;
  if (s->cancelled_) return true;
  // Calls 1 to 255 return here without reading the clock; the 256th goes on.
  if (++s->calls_ % 256 != 0) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now < s->next_) return false;
  s->next_ = now + s->interval_;
  if (s->gone_ && s->gone_()) s->cancelled_ = true;
  return s->cancelled_;
}

}  // namespace quillmere::base
