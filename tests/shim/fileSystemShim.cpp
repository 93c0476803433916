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
//     temporary file of a whole-file write), or "signal:name" for a file
//     whose name begins with "." and that name (".name.");
//   QORV_SHIM_UNLINK_OPEN  an errno value with which removing a file that
//     the process still holds open fails, as a FUSE daemon that hides such
//     a file by renaming it fails where it has no rename;
//   QORV_SHIM_FSYNC_FILE, QORV_SHIM_FSYNC_FOLDER  an errno value with which
//     fsync of a regular file, or of a folder, fails (EIO of a failing disk,
//     EINVAL of a file system that cannot sync a folder).
// And a seam for what another process does while the program writes: once,
// right before the call named by QORV_SHIM_AT ("function:name" or
// "function:name:n", the n-th such call; the function one of stat, lstat,
// fstatat, statx, open, openat, faccessat, readlinkat, rename, renameat,
// renameat2, unlinkat, fsync, or write into a hidden file; the name the last
// component of the path the call is given, or, for fsync, write and a call
// made on a descriptor with an empty path, the name of the open file), the
// shim
//   renames QORV_SHIM_RENAME_FROM onto QORV_SHIM_RENAME_TO (an entry made
//     beforehand, by another user too, is planted at the name in one step),
//   changes the mode of QORV_SHIM_CHMOD ("path:octal mode"),
//   sets attribute flags on QORV_SHIM_CHATTR ("path:+i", "path:+a"),
// in this order, whichever are set. QORV_SHIM_ALSO_AT, beside it, names a
// second call in the same form, counted on its own: the action still runs
// once, before whichever of the two comes first, so that one setting meets
// the same moment in writers that make different calls there.
// QORV_SHIM_COUNT, in the same form without a count, names calls that are
// counted, the number written to the file QORV_SHIM_COUNT_FILE at exit.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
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

// The name of the file open at fd, as its last path component; empty when
// it has none.
bool openFileName(int fd, char* name, size_t room) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  const char* slash = std::strrchr(target, '/');
  std::snprintf(name, room, "%s", slash != nullptr ? slash + 1 : target);
  return true;
}

bool hiddenFile(int fd) {
  char name[4096];
  return openFileName(fd, name, sizeof name) && name[0] == '.';
}

// A hidden file of the output `wanted`: ".wanted.XXXXXX".
bool hiddenFileOf(int fd, const char* wanted) {
  char name[4096];
  if (!openFileName(fd, name, sizeof name) || name[0] != '.') return false;
  const size_t length = std::strlen(wanted);
  return std::strncmp(name + 1, wanted, length) == 0 && name[1 + length] == '.';
}

// Whether the entry `path` of the folder is a file this process holds open.
bool heldOpen(int folder, const char* path) {
  struct stat named {};
  if (next<int (*)(int, const char*, struct stat*, int)>("fstatat")(folder, path, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(named.st_mode))
    return false;
  for (int fd = 0; fd < 1024; ++fd) {
    struct stat open {};
    if (fstat(fd, &open) == 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino) return true;
  }
  return false;
}

// The counted calls.
int countedCalls = 0;

__attribute__((destructor)) void reportCount() {
  const char* file = std::getenv("QORV_SHIM_COUNT_FILE");
  if (file == nullptr || std::getenv("QORV_SHIM_COUNT") == nullptr) return;
  if (FILE* out = std::fopen(file, "w")) {
    std::fprintf(out, "%d\n", countedCalls);
    std::fclose(out);
  }
}

// Counts the call when QORV_SHIM_COUNT names it.
void count(const char* function, const char* name) {
  const char* wanted = std::getenv("QORV_SHIM_COUNT");
  if (wanted == nullptr || name == nullptr) return;
  const char* colon = std::strchr(wanted, ':');
  if (colon == nullptr || std::strlen(function) != static_cast<size_t>(colon - wanted) ||
      std::strncmp(wanted, function, static_cast<size_t>(colon - wanted)) != 0)
    return;
  if (std::strcmp(colon + 1, name) == 0) ++countedCalls;
}

bool signalRaised = false;

// The seam: the action runs once, before the chosen call.
bool seamDone = false;
int seamCalls = 0;

const char* lastComponent(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

void seamAction() {
  const char* from = std::getenv("QORV_SHIM_RENAME_FROM");
  const char* to = std::getenv("QORV_SHIM_RENAME_TO");
  if (from != nullptr && to != nullptr) next<int (*)(const char*, const char*)>("rename")(from, to);
  if (const char* change = std::getenv("QORV_SHIM_CHMOD")) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s", change);
    if (char* colon = std::strrchr(path, ':')) {
      *colon = '\0';
      chmod(path, static_cast<mode_t>(std::strtol(colon + 1, nullptr, 8)));
    }
  }
  if (const char* change = std::getenv("QORV_SHIM_CHATTR")) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s", change);
    char* colon = std::strrchr(path, ':');
    if (colon == nullptr) return;
    *colon = '\0';
    const int fd = next<int (*)(const char*, int, ...)>("open")(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      const int flag = colon[2] == 'a' ? FS_APPEND_FL : FS_IMMUTABLE_FL;
      flags = colon[1] == '+' ? (flags | flag) : (flags & ~flag);
      ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    close(fd);
  }
}

// The second chosen call, counted apart from the first.
int alsoCalls = 0;

// Whether `function` on `name` is the call `choice` names ("function:name"
// or "function:name:n"), counting its calls in `calls`.
bool chosenCall(const char* choice, int& calls, const char* function, const char* name) {
  if (choice == nullptr) return false;
  const char* colon = std::strchr(choice, ':');
  if (colon == nullptr || std::strlen(function) != static_cast<size_t>(colon - choice) ||
      std::strncmp(choice, function, static_cast<size_t>(colon - choice)) != 0)
    return false;
  const char* wanted = colon + 1;
  const char* count = std::strchr(wanted, ':');
  const size_t wantedLength = count != nullptr ? static_cast<size_t>(count - wanted) : std::strlen(wanted);
  if (std::strlen(name) != wantedLength || std::strncmp(name, wanted, wantedLength) != 0) return false;
  return ++calls == (count != nullptr ? std::atoi(count + 1) : 1);
}

// Runs the action when this is the chosen call of `function` on `name`.
void seam(const char* function, const char* name) {
  const char* at = std::getenv("QORV_SHIM_AT");
  if (seamDone || at == nullptr || name == nullptr) return;
  if (chosenCall(std::getenv("QORV_SHIM_ALSO_AT"), alsoCalls, function, name)) {
    seamDone = true;
    const int savedErrno = errno;
    seamAction();
    errno = savedErrno;
    return;
  }
  const char* colon = std::strchr(at, ':');
  if (colon == nullptr || std::strncmp(at, function, static_cast<size_t>(colon - at)) != 0 ||
      std::strlen(function) != static_cast<size_t>(colon - at))
    return;
  const char* wanted = colon + 1;
  const char* count = std::strchr(wanted, ':');
  const size_t wantedLength = count != nullptr ? static_cast<size_t>(count - wanted) : std::strlen(wanted);
  if (std::strlen(name) != wantedLength || std::strncmp(name, wanted, wantedLength) != 0) return;
  const int nth = count != nullptr ? std::atoi(count + 1) : 1;
  if (++seamCalls < nth) return;
  seamDone = true;
  const int savedErrno = errno;
  seamAction();
  errno = savedErrno;
}

void seamOnPath(const char* function, const char* path) {
  if (path == nullptr) return;
  count(function, lastComponent(path));
  seam(function, lastComponent(path));
}

void seamOnDescriptor(const char* function, int fd) {
  if (std::getenv("QORV_SHIM_AT") == nullptr || seamDone) return;
  char name[4096];
  if (openFileName(fd, name, sizeof name)) seam(function, name);
}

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
  seamOnPath("rename", to);
  if (const int error = failureOf("QORV_SHIM_RENAME")) {
    errno = error;
    return -1;
  }
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  seamOnPath("renameat", to);
  if (const int error = failureOf("QORV_SHIM_RENAME")) {
    errno = error;
    return -1;
  }
  return next<int (*)(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
  seamOnPath("renameat2", to);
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
  if (std::getenv("QORV_SHIM_AT") != nullptr && !seamDone && hiddenFile(fd)) seamOnDescriptor("write", fd);
  const ssize_t written = next<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, size);
  const int writeError = errno;
  const char* signalSetting = std::getenv("QORV_SHIM_SIGNAL_IN_HIDDEN_WRITE");
  const int signalNumber = failureOf("QORV_SHIM_SIGNAL_IN_HIDDEN_WRITE");
  const char* ofOutput = signalSetting != nullptr ? std::strchr(signalSetting, ':') : nullptr;
  if (signalNumber != 0 && !signalRaised && written > 0 &&
      (ofOutput != nullptr ? hiddenFileOf(fd, ofOutput + 1) : hiddenFile(fd))) {
    signalRaised = true;
    raise(signalNumber);
  }
  errno = writeError;
  return written;
}

int stat(const char* path, struct stat* status) {
  seamOnPath("stat", path);
  return next<int (*)(const char*, struct stat*)>("stat")(path, status);
}

int stat64(const char* path, struct stat64* status) {
  seamOnPath("stat", path);
  return next<int (*)(const char*, struct stat64*)>("stat64")(path, status);
}

int lstat(const char* path, struct stat* status) {
  seamOnPath("lstat", path);
  return next<int (*)(const char*, struct stat*)>("lstat")(path, status);
}

int fstatat(int folder, const char* path, struct stat* status, int flags) {
  seamOnPath("fstatat", path);
  return next<int (*)(int, const char*, struct stat*, int)>("fstatat")(folder, path, status, flags);
}

int fstatat64(int folder, const char* path, struct stat64* status, int flags) {
  seamOnPath("fstatat", path);
  return next<int (*)(int, const char*, struct stat64*, int)>("fstatat64")(folder, path, status, flags);
}

int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* status) {
  if (*path == '\0') {
    seamOnDescriptor("statx", folder);
  } else {
    seamOnPath("statx", path);
  }
  return next<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx")(folder, path, flags, mask, status);
}

// The mode argument is there only when a file may be made.
mode_t modeArgument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned int)) : 0;
}

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  seamOnPath("open", path);
  return next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  seamOnPath("open", path);
  return next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  seamOnPath("openat", path);
  return next<int (*)(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  seamOnPath("openat", path);
  return next<int (*)(int, const char*, int, ...)>("openat64")(folder, path, flags, mode);
}

int faccessat(int folder, const char* path, int mode, int flags) {
  if (*path == '\0') {
    seamOnDescriptor("faccessat", folder);
  } else {
    seamOnPath("faccessat", path);
  }
  return next<int (*)(int, const char*, int, int)>("faccessat")(folder, path, mode, flags);
}

ssize_t readlinkat(int folder, const char* path, char* text, size_t room) {
  if (*path == '\0') {
    seamOnDescriptor("readlinkat", folder);
  } else {
    seamOnPath("readlinkat", path);
  }
  return next<ssize_t (*)(int, const char*, char*, size_t)>("readlinkat")(folder, path, text, room);
}

int unlinkat(int folder, const char* path, int flags) {
  seamOnPath("unlinkat", path);
  const int error = failureOf("QORV_SHIM_UNLINK_OPEN");
  if (error != 0 && (flags & AT_REMOVEDIR) == 0 && heldOpen(folder, path)) {
    errno = error;
    return -1;
  }
  return next<int (*)(int, const char*, int)>("unlinkat")(folder, path, flags);
}

int fsync(int fd) {
  seamOnDescriptor("fsync", fd);
  struct stat status {};
  if (fstat(fd, &status) == 0) {
    const int error = failureOf(S_ISDIR(status.st_mode) ? "QORV_SHIM_FSYNC_FOLDER" : "QORV_SHIM_FSYNC_FILE");
    if (error != 0 && (S_ISDIR(status.st_mode) || S_ISREG(status.st_mode))) {
      errno = error;
      return -1;
    }
  }
  return next<int (*)(int)>("fsync")(fd);
}

}  // extern "C"
