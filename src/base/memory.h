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

// Sets the allocator up for the program's work, once per process: freed
// memory at the top of the heap is kept up to 64 MiB instead of being handed
// back at once, and blocks up to 32 MiB come from the heap, so repeated
// mid-sized work (a deflate state per zip entry) does not fault fresh pages in
// each time; all threads share that heap. Called first by the main program
// (before any thread starts) and by the modules that depend on it.
void tuneAllocator();

// Hands memory freed by a large request back to the system once more than
// 128 MiB lies free; less is kept for the next request.
void releaseFreeMemory();

}  // namespace quillmere::base
