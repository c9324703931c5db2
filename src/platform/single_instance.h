// One running instance per user: an exclusive flock on a lock file in the
// user's cache folder. The lock lives as long as the returned descriptor
// (opened close-on-exec, so programs started by this one do not inherit it).
#pragma once
#include <string>

namespace quillmere::platform {

enum class InstanceState {
  First,           // this process holds the lock
  AlreadyRunning,  // another process holds it
  Unavailable,     // the lock could not be tried; run as a normal instance
};

struct InstanceLock {
  InstanceState state = InstanceState::Unavailable;
  int fd = -1;  // held open while state is First
};

InstanceLock acquireInstanceLock(const std::string& lockPath);

}  // namespace quillmere::platform
