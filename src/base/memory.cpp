#include "base/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <mutex>

namespace quillmere::base {

void adviseHugePages(void* data, size_t size) {
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  if (!data || size < (size_t(64) << 20)) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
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
