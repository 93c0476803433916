#include "io/wholeFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <streambuf>
#include <vector>

#include "io/fileAttributes.h"
#include "io/temporaryFile.h"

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

// A file descriptor, closed when it goes.
class descriptor {
public:
  descriptor() = default;
  explicit descriptor(int fd) : value(fd) {}
  ~descriptor() {
    if (value >= 0) close(value);
  }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;
  descriptor& operator=(descriptor&& other) noexcept {
    if (this != &other) {
      if (value >= 0) close(value);
      value = other.value;
      other.value = -1;
    }
    return *this;
  }
  int get() const { return value; }
  bool valid() const { return value >= 0; }
  // Closes it now; false when closing reports a failure (a network file
  // system may report a failed write only then).
  bool closeNow() {
    const int result = close(value);
    value = -1;
    return result == 0;
  }

private:
  int value = -1;
};

// The folder prefix of a path, up to and including its last slash; empty for
// a bare name.
std::string folderPrefix(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A link's text; Linux keeps at most 4095 bytes of it.
bool readLink(int folder, const std::string& name, std::string& target) {
  constexpr size_t longestText = size_t(1) << 16;
  std::vector<char> text(256);
  while (text.size() <= longestText) {
    const ssize_t n = readlinkat(folder, name.c_str(), text.data(), text.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < text.size()) {
      target.assign(text.data(), static_cast<size_t>(n));
      return true;
    }
    text.resize(text.size() * 2);
  }
  return false;
}

// The folder of a path, opened only to name things in it, relative to the
// folder `base` (ignored for an absolute path).
descriptor openFolder(int base, const std::string& path) {
  const std::string folder = folderPrefix(path);
  return descriptor(openat(base, folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Where a path leads: the entry `name` of the open folder, as it stands.
struct landing {
  descriptor folder;
  std::string name;
  struct stat folderStatus {};
  bool exists = false;
  struct stat entry {};
};

enum class resolution {
  // `landing` is the entry to write or replace.
  found,
  // The path cannot be written: a folder that is not there, a loop, a link
  // that may not be followed.
  refused,
  // The kernel resolves this path in a way the links do not show: it is
  // opened as it is given.
  kernelsOwn,
};

// A sticky folder that others may write, where entries of several users
// stand side by side and none may rename or remove another's.
bool sharedStickyFolder(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// In such a folder only this process's user and the folder's owner are
// trusted to have put an entry there: anyone may plant a link or a file
// under the name the user is about to write.
bool plantedByOthers(const struct stat& folder, const struct stat& entry) {
  return sharedStickyFolder(folder) && entry.st_uid != geteuid() && entry.st_uid != folder.st_uid;
}

// The kernel's own links (/proc/self/fd/N, where /dev/stdout leads) name
// open files, pipes among them, that are no entries of any folder.
bool inProcessFileSystem(int folder) {
  struct statfs system {};
  return fstatfs(folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// Finds the entry the path leads to, its last component's links followed
// when `follow` is set, each link read in its own folder so that no path is
// ever longer than the one given or a link's text.
resolution resolve(const std::string& path, bool follow, landing& at) {
  at.folder = openFolder(AT_FDCWD, path);
  at.name = path.substr(folderPrefix(path).size());
  for (int hop = 0;; ++hop) {
    if (!at.folder.valid() || at.name.empty()) return resolution::refused;
    if (follow && inProcessFileSystem(at.folder.get())) return resolution::kernelsOwn;
    if (fstat(at.folder.get(), &at.folderStatus) != 0) return resolution::refused;
    if (fstatat(at.folder.get(), at.name.c_str(), &at.entry, AT_SYMLINK_NOFOLLOW) != 0) {
      at.exists = false;
      return errno == ENOENT ? resolution::found : resolution::refused;
    }
    at.exists = true;
    if (!follow || !S_ISLNK(at.entry.st_mode)) return resolution::found;
    // A loop, or too long a chain: the open of the path would fail too.
    if (hop == linkChainLimit) return resolution::refused;
    if (plantedByOthers(at.folderStatus, at.entry)) return resolution::refused;
    std::string target;
    if (!readLink(at.folder.get(), at.name, target)) return resolution::refused;
    at.folder = openFolder(at.folder.get(), target);
    at.name = target.substr(folderPrefix(target).size());
  }
}

// Whether the kernel, opening the path, would reach the entry the links
// lead to (or, where they lead to nothing, nothing either).
bool kernelAgrees(const std::string& path, const landing& at) {
  struct stat seen {};
  if (stat(path.c_str(), &seen) != 0) return !at.exists && errno == ENOENT;
  return at.exists && seen.st_dev == at.entry.st_dev && seen.st_ino == at.entry.st_ino;
}

// The body written into the open file; false when any write failed.
bool writeBody(int fd, const std::function<void(std::ostream&)>& body) {
  descriptorBuffer buffer(fd);
  std::ostream stream(&buffer);
  body(stream);
  stream.flush();
  return !stream.fail();
}

// The old way: the file opened (made when missing) and truncated, the body
// written into it. Relative to a resolved folder a link standing there now
// is not followed: it was not there when the path was resolved.
bool writeInPlace(int folder, const std::string& name, bool followLast,
                  const std::function<void(std::ostream&)>& body) {
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | (followLast ? 0 : O_NOFOLLOW);
  descriptor file(openat(folder, name.c_str(), flags, 0666));
  if (!file.valid()) return false;
  const bool written = writeBody(file.get(), body);
  return file.closeNow() && written;
}

// The folder entry of a renamed file reaches the disk only with its folder.
void syncFolder(int folder) {
  const descriptor readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Some file systems cannot sync a folder, and a folder this process may
  // not read cannot be synced; the file itself is synced.
  if (readable.valid()) (void)fsync(readable.get());
}

// A folder that lets this process write an existing file but not make or
// rename files in it: the file can still be rewritten in place.
bool refusedByFolder(int error) { return error == EACCES || error == EPERM || error == EBUSY; }

// A file system without rename (some FUSE and network mounts).
bool renameUnsupported(int error) { return error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

std::string writtenPath(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < linkChainLimit; ++hop) {
    struct stat status {};
    if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return current;
    std::string target;
    if (!readLink(AT_FDCWD, current, target) || target.empty()) return current;
    current = target[0] == '/' ? target : folderPrefix(current) + target;
  }
  return current;
}

bool writeWholeFile(const std::string& path, const wholeFileOptions& options,
                    const std::function<void(std::ostream&)>& body) {
  const bool follow = options.links == linkHandling::followLinks;
  landing at;
  const resolution found = resolve(path, follow, at);
  if (found == resolution::refused) return false;
  if (found == resolution::kernelsOwn) return writeInPlace(AT_FDCWD, path, true, body);
  const int folder = at.folder.get();
  if (at.exists && S_ISDIR(at.entry.st_mode)) return false;
  if (follow && at.exists && (S_ISREG(at.entry.st_mode) || S_ISFIFO(at.entry.st_mode)) &&
      plantedByOthers(at.folderStatus, at.entry))
    return false;
  if (follow && !kernelAgrees(path, at)) return writeInPlace(AT_FDCWD, path, true, body);
  // A device or a FIFO is written into: renaming over it would replace the
  // node itself.
  if (follow && at.exists && !S_ISREG(at.entry.st_mode)) return writeInPlace(folder, at.name, false, body);

  const bool replacesFile = at.exists && S_ISREG(at.entry.st_mode);
  // A file the user has made read-only keeps its contents, as an open for
  // writing would have refused it; the test opens nothing.
  if (follow && replacesFile && faccessat(folder, at.name.c_str(), W_OK, AT_EACCESS) != 0) return false;
  const bool mayRewrite = follow && replacesFile;
  descriptor earlier;
  if (replacesFile) {
    earlier = descriptor(openat(folder, at.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // Without reading the earlier file its access list cannot be carried
    // over; rewriting it keeps the list.
    if (!earlier.valid()) return writeInPlace(folder, at.name, false, body);
  }

  // A new file is made as an open of the path would make it; a replaced
  // one stays private until it has the earlier file's bits.
  temporaryFile temporary(folder, at.name, replacesFile ? 0600 : 0666);
  if (!temporary.made())
    return mayRewrite && refusedByFolder(temporary.error()) && writeInPlace(folder, at.name, false, body);

  bool written = writeBody(temporary.descriptor(), body);
  // After the writing, which would clear set-user-ID bits and capabilities.
  if (written && replacesFile && !carryAttributes(earlier.get(), at.entry, temporary.descriptor())) {
    temporary.discard();
    return writeInPlace(folder, at.name, false, body);
  }
  if (written && options.syncToDisk) written = fsync(temporary.descriptor()) == 0;
  if (!temporary.close()) written = false;
  if (!written) return false;
  const int error = temporary.renameOnto(at.name);
  if (error != 0) {
    temporary.discard();
    const bool rewrite = renameUnsupported(error) || (mayRewrite && refusedByFolder(error));
    return rewrite && writeInPlace(folder, at.name, false, body);
  }
  if (options.syncToDisk) syncFolder(folder);
  return true;
}
