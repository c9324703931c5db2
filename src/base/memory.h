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

// Faults the pages of a large buffer that is about to be written from its
// start to its end in, a few MB at a time, on two threads of its own that
// stay ahead of the writer: on a virtual machine the first touch of fresh
// memory costs more than writing it, and the faults of different threads
// are served side by side. Buffers under 64 MiB, and kernels without
// MADV_POPULATE_WRITE, are left to fault as they are written. The
// destructor stops the threads.
class Prefault {
 public:
  Prefault(void* data, size_t size);
  Prefault(const Prefault&) = delete;
  Prefault& operator=(const Prefault&) = delete;
  ~Prefault();

 private:
  struct State;
  State* s_ = nullptr;
};

// Sets the allocator up for the program's work, once per process: freed
// memory at the top of the heap is kept up to 64 MiB instead of being handed
// back at once, and blocks up to 32 MiB come from the heap, so repeated
// mid-sized work (a deflate state per zip entry, an export's copies of the
// font tables) does not fault fresh pages in each time; every thread shares
// the one arena that keeps such memory. Called by the main program, the API
// server and the modules that depend on it, before their threads start.
void tuneAllocator();

// Hands memory freed by a large request back to the system once more than
// 128 MiB lies free; less is kept for the next request.
void releaseFreeMemory();

// Hands free memory back only when the allocator holds more than `keep`
// bytes of it: mid-sized scratch that every request of a kind needs again
// (the font tables a PDF export copies) stays resident instead of being
// faulted in afresh each time.
void releaseFreeMemoryBeyond(size_t keep);

}  // namespace quillmere::base
