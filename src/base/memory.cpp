#include "base/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace quillmere::base {

void adviseHugePages(void* data, size_t size) {
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  if (!data || size < (size_t(64) << 20)) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace quillmere::base
