#include "io/wholeFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <streambuf>
#include <vector>

namespace {

// A stream buffer over a file descriptor: small writes are gathered, large
// ones (the data blocks of an MRC file) go straight to the file. A write that
// fails makes the stream fail.
class descriptorBuffer : public std::streambuf {
public:
  explicit descriptorBuffer(int descriptor) : fd(descriptor), buffer(bufferBytes) {
    setp(buffer.data(), buffer.data() + buffer.size());
  }

protected:
  int_type overflow(int_type c) override {
    if (!drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* from, std::streamsize n) override {
    if (n < epptr() - pptr()) {
      std::memcpy(pptr(), from, static_cast<size_t>(n));
      pbump(static_cast<int>(n));
      return n;
    }
    if (!drain() || !writeAll(from, n)) return 0;
    return n;
  }

  int sync() override { return drain() ? 0 : -1; }

private:
  static constexpr size_t bufferBytes = size_t(1) << 16;

  bool drain() {
    const std::streamsize pending = pptr() - pbase();
    if (pending > 0 && !writeAll(pbase(), pending)) return false;
    setp(buffer.data(), buffer.data() + buffer.size());
    return true;
  }

  bool writeAll(const char* from, std::streamsize n) {
    while (n > 0) {
      const ssize_t written = ::write(fd, from, static_cast<size_t>(n));
      if (written < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      from += written;
      n -= written;
    }
    return true;
  }

  int fd;
  std::vector<char> buffer;
};

// The temporary file being written, for the signal handler to remove. A path
// that does not fit is not registered: the handler then removes nothing.
char pendingTemporary[4096];
volatile sig_atomic_t temporaryPending = 0;

extern "C" void removeTemporaryAndDie(int signalNumber) {
  if (temporaryPending != 0) unlink(pendingTemporary);
  // The handler was reset on entry, so the signal raised again ends the
  // process as it would have without us, once this handler returns.
  raise(signalNumber);
}

// The signals that end a process by default and can come from outside while
// a file is being written: a user's interrupt, a hang-up, a quit, a kill
// request, and the file-size limit.
constexpr int cleanedSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGXFSZ};
constexpr size_t cleanedSignalCount = sizeof cleanedSignals / sizeof cleanedSignals[0];

// Removes the temporary file when one of those signals ends the process
// while it exists. A signal the process ignores stays ignored, and one with
// a handler of someone else's keeps it.
class temporaryGuard {
public:
  explicit temporaryGuard(const std::string& path) : temporary(path) {
    if (path.size() >= sizeof pendingTemporary) return;
    std::memcpy(pendingTemporary, path.c_str(), path.size() + 1);
    temporaryPending = 1;
    for (size_t k = 0; k < cleanedSignalCount; ++k) {
      struct sigaction current {};
      if (sigaction(cleanedSignals[k], nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
          (current.sa_flags & SA_SIGINFO) != 0)
        continue;
      struct sigaction cleaning {};
      cleaning.sa_handler = removeTemporaryAndDie;
      sigemptyset(&cleaning.sa_mask);
      cleaning.sa_flags = SA_RESETHAND;
      if (sigaction(cleanedSignals[k], &cleaning, &previous[k]) == 0) installed[k] = true;
    }
  }
  ~temporaryGuard() {
    release();
    for (size_t k = 0; k < cleanedSignalCount; ++k)
      if (installed[k]) sigaction(cleanedSignals[k], &previous[k], nullptr);
  }
  // The temporary file has been renamed: nothing is left to clean.
  void release() { temporaryPending = 0; }
  // The temporary file is not wanted: it goes, and nothing is left to clean.
  void discard() {
    unlink(temporary.c_str());
    release();
  }
  temporaryGuard(const temporaryGuard&) = delete;
  temporaryGuard& operator=(const temporaryGuard&) = delete;

private:
  const std::string temporary;
  struct sigaction previous[cleanedSignalCount] {};
  bool installed[cleanedSignalCount] = {};
};

// The folder prefix of a path, up to and including its last slash; empty for
// a bare name.
std::string folderPrefix(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool readLink(const std::string& path, std::string& target) {
  std::vector<char> text(256);
  for (;;) {
    const ssize_t n = readlink(path.c_str(), text.data(), text.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < text.size()) {
      target.assign(text.data(), static_cast<size_t>(n));
      return true;
    }
    text.resize(text.size() * 2);
  }
}

// The permission bits a new file gets from the umask.
mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// The old way: the path opened and truncated, the body written into it.
bool writeInPlace(const std::string& path, const std::function<void(std::ostream&)>& body) {
  std::ofstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
  if (!file) return false;
  body(file);
  file.close();
  return !file.fail();
}

// Temporary files are hidden names in the final file's folder, so that the
// rename stays within one file system. Long names are cut to leave room for
// the ending within the 255 bytes a name may have.
std::string temporaryPattern(const std::string& target) {
  constexpr size_t keptNameBytes = 200;
  const std::string folder = folderPrefix(target);
  const std::string name = target.substr(folder.size(), keptNameBytes);
  return folder + "." + name + ".XXXXXX";
}

// The folder entry of a renamed file reaches the disk only with its folder.
void syncFolder(const std::string& target) {
  const std::string folder = folderPrefix(target);
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a folder; the file itself is synced.
  (void)fsync(fd);
  close(fd);
}

bool refusedByFolder(int error) { return error == EACCES || error == EPERM || error == EBUSY; }

}  // namespace

std::string writtenPath(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < linkChainLimit; ++hop) {
    struct stat status {};
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    std::string target;
    if (!readLink(current, target) || target.empty()) return current;
    current = target[0] == '/' ? target : folderPrefix(current) + target;
  }
  return current;
}

bool writeWholeFile(const std::string& path, const wholeFileOptions& options,
                    const std::function<void(std::ostream&)>& body) {
  const bool follow = options.links == linkHandling::followLinks;
  const std::string target = follow ? writtenPath(path) : path;
  if (target.empty() || target.back() == '/') return false;

  struct stat existing {};
  const bool exists = lstat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return false;
  // A link left after following is a loop or too long a chain.
  if (exists && follow && S_ISLNK(existing.st_mode)) return false;
  if (exists && follow && !S_ISREG(existing.st_mode)) return writeInPlace(target, body);
  const bool replacesOwnFile = exists && follow;
  if (replacesOwnFile) {
    // A file the user has made read-only keeps its contents, as an open for
    // writing would have refused it.
    const int probe = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (probe < 0) return false;
    close(probe);
  }

  std::string temporary = temporaryPattern(target);
  const int fd = mkostemp(&temporary[0], O_CLOEXEC);
  if (fd < 0) return replacesOwnFile && refusedByFolder(errno) && writeInPlace(target, body);
  temporaryGuard guard(temporary);

  bool written = true;
  if (exists && S_ISREG(existing.st_mode)) {
    // Where this process may not give the file its owner (not root, or not a
    // member of its group), it stays ours; the bits are set after that.
    if (fchown(fd, existing.st_uid, existing.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
    written = fchmod(fd, existing.st_mode & 07777) == 0;
  } else {
    written = fchmod(fd, newFileMode()) == 0;
  }
  if (written) {
    descriptorBuffer buffer(fd);
    std::ostream stream(&buffer);
    body(stream);
    stream.flush();
    written = !stream.fail();
  }
  if (written && options.syncToDisk) written = fsync(fd) == 0;
  if (close(fd) != 0) written = false;
  if (!written) {
    guard.discard();
    return false;
  }
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    guard.discard();
    return replacesOwnFile && refusedByFolder(error) && writeInPlace(target, body);
  }
  guard.release();
  if (options.syncToDisk) syncFolder(target);
  return true;
}
