#include "base/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace quillmere::base {

void adviseHugePages(void* data, size_t size) {
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  if (!data || size < (size_t(64) << 20)) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

struct Prefault::State {
  uintptr_t begin = 0, end = 0;
  std::atomic<uintptr_t> next{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
};

Prefault::Prefault(void* data, size_t size) {
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  if (!data || size < (size_t(64) << 20) || std::thread::hardware_concurrency() < 2) return;
  s_ = new State;
  s_->begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  s_->end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  s_->next = s_->begin;
  // Pieces handed out in order, so the faulted part grows from the start as
  // the writer's does.
  static constexpr uintptr_t kPiece = 4 * kHuge;
  for (int t = 0; t < 2; ++t)
    s_->threads.emplace_back([s = s_] {
      while (!s->stop.load(std::memory_order_relaxed)) {
        const uintptr_t at = s->next.fetch_add(kPiece, std::memory_order_relaxed);
        if (at >= s->end) return;
        const size_t len = static_cast<size_t>(std::min(kPiece, s->end - at));
        if (::madvise(reinterpret_cast<void*>(at), len, MADV_POPULATE_WRITE) != 0) return;
      }
    });
}

Prefault::~Prefault() {
  if (!s_) return;
  s_->stop = true;
  for (auto& t : s_->threads) t.join();
  delete s_;
}

void tuneAllocator() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // One arena for every thread. A thread's own arena unmaps a heap as soon
    // as it is wholly free, so a worker thread faulted in the ~20 MB copies
    // of the CJK font tables a PDF export makes afresh on every export
    // (0.3-0.9 s here); the main arena keeps them resident.
    ::mallopt(M_ARENA_MAX, 1);
  });
}

void releaseFreeMemory() {
  // Up to this much free memory is kept: the next request of that size would
  // fault every page of it in again, which on a virtual machine costs more
  // than the work itself (a PDF export copies a 23 MB font table twice).
  constexpr size_t kWarmReserve = size_t(128) << 20;
  if (::mallinfo2().fordblks < kWarmReserve) return;
  ::malloc_trim(0);
}

void releaseFreeMemoryBeyond(size_t keep) {
  if (::mallinfo2().fordblks > keep) ::malloc_trim(0);
}

}  // namespace quillmere::base
