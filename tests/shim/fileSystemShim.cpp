// A library preloaded into a program under test to make it meet a file
// system that refuses what a plain disk allows, or a signal in the middle of
// a write, without a mount or root. Each call is passed through to the C
// library unless its variable is set in the environment:
//   QORV_SHIM_FCHMOD, QORV_SHIM_FCHOWN, QORV_SHIM_RENAME  an errno value the
//     call fails with (rename, renameat and renameat2 alike), as on vfat, on
//     FUSE and network mounts;
//   QORV_SHIM_SET_ACCESS_LIST  an errno value with which setting the access
//     control list attribute on a file fails;
//   QORV_SHIM_SIGNAL_IN_HIDDEN_WRITE  a signal number raised once, right
//     after the first write into a file whose name begins with "." (the
//     temporary file of a whole-file write).
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The errno value a variable asks for, 0 when it is not set.
int failureOf(const char* variable) {
  const char* text = std::getenv(variable);
  return text == nullptr ? 0 : std::atoi(text);
}

template <typename function>
function next(const char* name) {
  return reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
}

bool hiddenFile(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  const char* slash = std::strrchr(target, '/');
  return slash != nullptr && slash[1] == '.';
}

bool signalRaised = false;

}  // namespace

extern "C" {

int fchmod(int fd, mode_t mode) {
  if (const int error = failureOf("QORV_SHIM_FCHMOD")) {
    errno = error;
    return -1;
  }
  return next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) {
  if (const int error = failureOf("QORV_SHIM_FCHOWN")) {
    errno = error;
    return -1;
  }
  return next<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

int rename(const char* from, const char* to) {
  if (const int error = failureOf("QORV_SHIM_RENAME")) {
    errno = error;
    return -1;
  }
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  if (const int error = failureOf("QORV_SHIM_RENAME")) {
    errno = error;
    return -1;
  }
  return next<int (*)(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
  if (const int error = failureOf("QORV_SHIM_RENAME")) {
    errno = error;
    return -1;
  }
  return next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(fromFolder, from, toFolder, to,
                                                                                      flags);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  const int error = failureOf("QORV_SHIM_SET_ACCESS_LIST");
  if (error != 0 && std::strcmp(name, "system.posix_acl_access") == 0) {
    errno = error;
    return -1;
  }
  return next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr")(fd, name, value, size, flags);
}

ssize_t write(int fd, const void* data, size_t size) {
  const ssize_t written = next<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, size);
  const int writeError = errno;
  const int signalNumber = failureOf("QORV_SHIM_SIGNAL_IN_HIDDEN_WRITE");
  if (signalNumber != 0 && !signalRaised && written > 0 && hiddenFile(fd)) {
    signalRaised = true;
    raise(signalNumber);
  }
  errno = writeError;
  return written;
}

}  // extern "C"
