// The process's resident memory, for tests that bound what one request may
// take: the peak is reset, the work runs, and the new peak is read.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>

namespace qmtest {

// VmHWM or VmRSS from /proc/self/status, in bytes (0 when unreadable).
inline long long residentBytes(const char* field = "VmHWM:") {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long long kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, std::strlen(field)) == 0) kb = std::atoll(line + std::strlen(field));
  std::fclose(f);
  return kb * 1024;
}

// Makes the peak equal to what is resident now.
inline void resetPeakResident() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// How far the peak rose above the memory resident before `work` ran.
template <class F>
long long peakGrowth(F&& work) {
  resetPeakResident();
  long long before = residentBytes("VmRSS:");
  work();
  return residentBytes("VmHWM:") - before;
}

}  // namespace qmtest
