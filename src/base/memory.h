// Hints about large buffers to the kernel.
#pragma once
#include <cstddef>

namespace quillmere::base {

// Asks for transparent huge pages under the 2 MiB-aligned part of a buffer
// that is about to be written for the first time: on virtual machines the
// first touch of fresh memory is costly, and huge pages take far fewer
// faults. Buffers under 64 MiB are left alone. A hint only: failures are
// ignored.
void adviseHugePages(void* data, size_t size);

}  // namespace quillmere::base
