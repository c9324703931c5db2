/*
 * Opens or creates the lock file and tries its lock without waiting, keeping the descriptor open
 * only on success.
 */
#include "platform/single_instance.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quillmere::platform {

InstanceLock acquireInstanceLock(const std::string& lockPath) {
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return {};
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return {InstanceState::First, fd};
  // Kept aside because close may overwrite errno.
  int err = errno;
  ::close(fd);
  if (err == EWOULDBLOCK) return {InstanceState::AlreadyRunning, -1};
  return {};
}

}  // namespace quillmere::platform
