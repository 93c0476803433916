#include "io/wholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <streambuf>
#include <string>
#include <vector>

#include "io/fileAttributes.h"
#include "io/temporaryFile.h"

namespace {

bool writeAll(int fd, const char* from, size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(fd, from, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    from += written;
    n -= static_cast<size_t>(written);
  }
  return true;
}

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
    if (!drain() || !writeAll(fd, from, static_cast<size_t>(n))) return 0;
    return n;
  }

  int sync() override { return drain() ? 0 : -1; }

private:
  static constexpr size_t bufferBytes = size_t(1) << 16;

  bool drain() {
    const std::streamsize pending = pptr() - pbase();
    if (pending > 0 && !writeAll(fd, pbase(), static_cast<size_t>(pending))) return false;
    setp(buffer.data(), buffer.data() + buffer.size());
    return true;
  }

  int fd;
  std::vector<char> buffer;
};

// The body written into the open file; false when any write failed.
bool writeBody(int fd, const std::function<void(std::ostream&)>& body) {
  descriptorBuffer buffer(fd);
  std::ostream stream(&buffer);
  body(stream);
  stream.flush();
  return !stream.fail();
}

// The finished temporary file, read back from its start.
bool copyFile(int from, int to) {
  std::vector<char> block(size_t(1) << 20);
  for (off_t at = 0;;) {
    const ssize_t n = pread(from, block.data(), block.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    if (!writeAll(to, block.data(), static_cast<size_t>(n))) return false;
    at += n;
  }
}

// A descriptor that reads the file open at `fd`. Read-only, so that closing
// it after the rename tells a folder watcher of no write on the final name.
fileDescriptor readableCopy(int fd) {
  fileDescriptor readable = reopenedThroughProc(fd, O_RDONLY);
  if (readable.valid()) return readable;
  return fileDescriptor(fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

// What goes into the file: the body, or a finished copy of it.
using fileContents = std::function<bool(int fd)>;

// Pipes, devices and some file systems cannot sync: the data went where it
// goes, and that is no failure. A real failure (EIO) is.
bool synced(int fd) { return fsync(fd) == 0 || errno == EINVAL; }

// The folder entry of a new file reaches the disk only with its folder.
bool syncFolder(int folder) {
  const fileDescriptor readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder this process may not read cannot be synced; the file itself
  // was.
  return !readable.valid() || synced(readable.get());
}

// The file a write in place goes into: the earlier file, checked to be the
// one planned and truncated; a device or FIFO; the new file made at its name
// where nothing stood; or, past the kernel's own links, what the kernel
// opens.
fileDescriptor openInPlace(const writePlan& plan, bool made) {
  const int folder = plan.at.folder.get();
  const char* name = plan.at.name.c_str();
  if (plan.way == writeWay::kernelsOwn)
    return fileDescriptor(openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  if (made)
    return fileDescriptor(openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
  fileDescriptor file = openPlannedEntry(plan, O_WRONLY);
  if (file.valid() && plan.replacesFile && ftruncate(file.get(), 0) != 0) return fileDescriptor();
  return file;
}

// Written straight into the file the plan names; a failure can leave it
// partly written.
bool writeInPlace(const writePlan& plan, const wholeFileOptions& options, const fileContents& contents) {
  const int folder = plan.at.folder.get();
  const bool made = plan.way != writeWay::kernelsOwn && !plan.at.exists();
  fileDescriptor file = openInPlace(plan, made);
  if (!file.valid()) return false;
  bool written = contents(file.get());
  if (written && options.syncToDisk) written = synced(file.get());
  if (!file.closeNow()) written = false;
  if (written && made && options.syncToDisk) written = syncFolder(folder);
  // A file made here and not finished goes, where the folder lets it.
  if (!written && made) (void)unlinkat(folder, plan.at.name.c_str(), 0);
  return written;
}

// A folder that refuses a new file or the rename onto an existing one.
bool refusedByFolder(int error) { return error == EACCES || error == EPERM || error == EBUSY; }

// A file system without rename (some FUSE and network mounts).
bool renameUnsupported(int error) { return error == ENOSYS || error == EOPNOTSUPP; }

bool writeByRename(const writePlan& plan, const wholeFileOptions& options,
                   const std::function<void(std::ostream&)>& body) {
  const int folder = plan.at.folder.get();
  const std::string& name = plan.at.name;
  const bool carrying = plan.earlier.valid();
  // A new file is made as an open of the path would make it; a replaced
  // one stays private until it has the earlier file's bits.
  temporaryFile temporary(folder, name, carrying ? 0600 : 0666);
  if (!temporary.made()) {
    // The folder changed since the plan; the body has not run yet.
    const bool rewrite = plan.inPlaceAllowed && plan.replacesFile && refusedByFolder(temporary.error());
    return rewrite && writeInPlace(plan, options, [&body](int fd) { return writeBody(fd, body); });
  }
  if (!writeBody(temporary.descriptor(), body)) {
    temporary.discard();
    return false;
  }
  // Kept open to copy the finished file in place, should the rename or the
  // attributes be refused now.
  const fileDescriptor finished = plan.inPlaceAllowed ? readableCopy(temporary.descriptor()) : fileDescriptor();
  // After the writing, which would clear set-user-ID bits and capabilities.
  bool sendInPlace = carrying && !carryAttributes(plan.earlier.get(), plan.at.entryStatus, temporary.descriptor());
  if (!sendInPlace) {
    bool written = !options.syncToDisk || synced(temporary.descriptor());
    if (!temporary.close()) written = false;
    if (!written) {
      temporary.discard();
      return false;
    }
    const int error = temporary.renameOnto(name);
    if (error == 0) return !options.syncToDisk || syncFolder(folder);
    sendInPlace = renameUnsupported(error) || (plan.replacesFile && refusedByFolder(error));
  }
  // The temporary goes first: where the folder will not let it go (frozen
  // since the plan), the write fails before the earlier file is touched.
  if (!temporary.discard()) return false;
  if (!sendInPlace || !plan.inPlaceAllowed || !finished.valid()) return false;
  return writeInPlace(plan, options, [&finished](int fd) { return copyFile(finished.get(), fd); });
}

}  // namespace

bool writeWholeFile(const std::string& path, const wholeFileOptions& options,
                    const std::function<void(std::ostream&)>& body) {
  const writePlan plan = planWrite(path, options, true);
  const fileContents fromBody = [&body](int fd) { return writeBody(fd, body); };
  switch (plan.way) {
    case writeWay::refused:
      return false;
    case writeWay::kernelsOwn:
    case writeWay::intoNode:
    case writeWay::inPlace:
      return writeInPlace(plan, options, fromBody);
    case writeWay::byRename:
      return writeByRename(plan, options, body);
  }
  return false;
}

bool wholeFileWritable(const std::string& path, const wholeFileOptions& options) {
  return planWrite(path, options, false).way != writeWay::refused;
}
