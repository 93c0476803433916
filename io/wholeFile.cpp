#include "io/wholeFile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "io/fileAttributes.h"
#include "io/signalsHeld.h"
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
// fails makes the stream fail, and its errno is kept for the message.
class descriptorBuffer : public std::streambuf {
public:
  explicit descriptorBuffer(int descriptor) : fd(descriptor), buffer(bufferBytes) {
    setp(buffer.data(), buffer.data() + buffer.size());
  }
  int error() const { return lastError; }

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
    if (!drain() || !written(from, static_cast<size_t>(n))) return 0;
    return n;
  }

  int sync() override { return drain() ? 0 : -1; }

private:
  static constexpr size_t bufferBytes = size_t(1) << 16;

  bool written(const char* from, size_t n) {
    if (writeAll(fd, from, n)) return true;
    lastError = errno;
    return false;
  }

  bool drain() {
    const std::streamsize pending = pptr() - pbase();
    if (pending > 0 && !written(pbase(), static_cast<size_t>(pending))) return false;
    setp(buffer.data(), buffer.data() + buffer.size());
    return true;
  }

  int fd;
  std::vector<char> buffer;
  int lastError = 0;
};

// The body written into the open file; the errno of a failed write, EIO
// where the body failed the stream by itself, 0 when all went well.
int writeBody(int fd, const fileBody& body) {
  descriptorBuffer buffer(fd);
  std::ostream stream(&buffer);
  body(stream);
  stream.flush();
  if (!stream.fail()) return 0;
  return buffer.error() != 0 ? buffer.error() : EIO;
}

// The finished hidden file, read from its start.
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

// A folder that refuses a new file or the rename onto an existing one.
bool refusedByFolder(int error) { return error == EACCES || error == EPERM || error == EBUSY || error == EROFS; }

// A file system without rename (some FUSE and network mounts).
bool renameUnsupported(int error) { return error == ENOSYS || error == EOPNOTSUPP; }

// Room for `size` bytes in the file that holds `earlierSize` now, before a
// byte of it is changed: within the file-size limit, and the blocks taken
// where the file system can take them ahead, so that a full disk or a quota
// stops the copy before it begins. Where it cannot, the free space is
// asked.
bool roomFor(int fd, off_t size, off_t earlierSize) {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size) > limit.rlim_cur) {
    errno = EFBIG;
    return false;
  }
  if (size <= earlierSize) return true;
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0) return true;
  if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) return false;
  struct statvfs space {};
  if (fstatvfs(fd, &space) != 0) return true;
  const unsigned long long wanted = static_cast<unsigned long long>(size - earlierSize);
  if (static_cast<unsigned long long>(space.f_bavail) * space.f_frsize >= wanted) return true;
  errno = ENOSPC;
  return false;
}

}  // namespace

struct pendingWrite::steps {
  std::string path;
  wholeFileOptions options;
  fileBody body;
  writePlan plan;
  std::optional<temporaryFile> temporary;
  // The finished hidden file, open for reading, for a copy.
  fileDescriptor finished;
  writeFailure failure;

  bool fail(writeCause cause, const std::string& entry, int error) {
    failure.cause = cause;
    failure.entry = entry;
    failure.folder = plan.at.folderText;
    failure.error = error;
    return false;
  }

  std::string hiddenName() const {
    const std::string& folder = plan.at.folderText;
    const std::string& name = temporary->fileName();
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
  }

  int folder() const { return plan.at.folder.get(); }
  const std::string& name() const { return plan.at.name; }

  bool prepare();
  bool deliver();
  bool writeInto(const std::function<int(int fd)>& contents);
  bool writeInPlace();
  bool deliverByCopy();
};

bool pendingWrite::steps::prepare() {
  plan = planWrite(path, options, true);
  if (plan.way == writeWay::refused) {
    failure = plan.failure;
    return false;
  }
  if (plan.way != writeWay::byRename && plan.way != writeWay::copyInPlace) return true;
  // A new file is made as an open of the path would make it; a replaced
  // one stays private until it has the earlier file's bits.
  const bool carrying = plan.earlier.valid();
  temporary.emplace(folder(), name(), carrying ? 0600 : 0666);
  if (!temporary->made()) {
    const int error = temporary->error();
    temporary.reset();
    // The folder took no new file after all: the earlier file is
    // rewritten at its turn.
    if (plan.replacesFile && plan.copyAllowed && refusedByFolder(error)) {
      plan.way = writeWay::inPlace;
      return true;
    }
    return fail(writeCause::noNewFile, plan.at.entryText, error);
  }
  const int fd = temporary->descriptor();
  if (const int error = writeBody(fd, body)) return fail(writeCause::failedWrite, plan.at.entryText, error);
  if (options.syncToDisk && !synced(fd)) return fail(writeCause::failedWrite, plan.at.entryText, errno);
  // Kept open so that the finished file can be copied in place, should
  // that be the way it has to go.
  if (plan.copyAllowed) finished = readableCopy(fd);
  const int unreadable = finished.valid() ? 0 : errno;
  // After the writing, which would clear set-user-ID bits and capabilities.
  // An attribute refused sends the finished file in place.
  if (carrying && !carryAttributes(plan.earlier.get(), plan.at.entryStatus, fd)) plan.way = writeWay::copyInPlace;
  if (!temporary->close()) return fail(writeCause::failedWrite, plan.at.entryText, errno);
  if (plan.way == writeWay::copyInPlace && !finished.valid())
    return fail(writeCause::failedWrite, plan.at.entryText, unreadable);
  return true;
}

bool pendingWrite::steps::deliver() {
  switch (plan.way) {
    case writeWay::refused:
      return false;
    case writeWay::inPlace:
    case writeWay::intoNode:
    case writeWay::kernelsOwn:
      return writeInPlace();
    case writeWay::copyInPlace:
      return deliverByCopy();
    case writeWay::byRename:
      break;
  }
  const int error = temporary->renameOnto(name());
  if (error == 0) {
    finished = fileDescriptor();
    if (options.syncToDisk && !syncFolder(folder())) return fail(writeCause::failedWrite, plan.at.entryText, errno);
    return true;
  }
  // What only the rename can tell: a file system without rename, or a
  // folder that now refuses the rename onto the earlier file.
  if (plan.copyAllowed && finished.valid() &&
      (renameUnsupported(error) || (plan.replacesFile && refusedByFolder(error))))
    return deliverByCopy();
  finished = fileDescriptor();
  // A name that was free at the plan and refuses the rename now was taken
  // meanwhile.
  struct stat standing {};
  if (!plan.replacesFile && refusedByFolder(error) &&
      fstatat(folder(), name().c_str(), &standing, AT_SYMLINK_NOFOLLOW) == 0)
    fail(writeCause::changed, plan.at.entryText, error);
  else
    fail(writeCause::notReplaced, plan.at.entryText, error);
  (void)temporary->discard();
  return false;
}

// The file the plan names, filled by `contents` (which gives the errno of a
// failure, 0 when all went well), synced and closed: the earlier file,
// checked to be the one planned; a device or FIFO; the new file made at its
// name where nothing stood; or, past the kernel's own links, what the kernel
// opens. A failure can leave it partly written; a file made here and not
// finished goes, where the folder lets it.
bool pendingWrite::steps::writeInto(const std::function<int(int fd)>& contents) {
  const bool made = plan.way != writeWay::kernelsOwn && !plan.at.exists();
  fileDescriptor file;
  if (plan.way == writeWay::kernelsOwn) {
    file = fileDescriptor(openat(folder(), name().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  } else if (made) {
    file = fileDescriptor(
        openat(folder(), name().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
  } else {
    file = openPlannedEntry(plan, O_WRONLY);
  }
  if (!file.valid()) {
    const int error = errno;
    if (plan.way == writeWay::kernelsOwn) return fail(writeCause::notWritable, plan.at.entryText, error);
    if (made && error != EEXIST) return fail(writeCause::noNewFile, plan.at.entryText, error);
    return fail(writeCause::changed, plan.at.entryText, error);
  }
  int error = contents(file.get());
  if (error == 0 && options.syncToDisk && !synced(file.get())) error = errno;
  if (!file.closeNow() && error == 0) error = errno;
  if (error == 0 && made && options.syncToDisk && !syncFolder(folder())) error = errno;
  if (error == 0) return true;
  if (made) (void)unlinkat(folder(), name().c_str(), 0);
  return fail(writeCause::failedWrite, plan.at.entryText, error);
}

// The body written straight into the file, an earlier one truncated first.
bool pendingWrite::steps::writeInPlace() {
  return writeInto([this](int fd) {
    if (plan.replacesFile && ftruncate(fd, 0) != 0) return errno;
    return writeBody(fd, body);
  });
}

// The finished hidden file copied into the earlier file (or, where nothing
// stood, into a file made at the name), and then removed. The copy begins
// only once nothing can stop it half-way but the machine: the hidden file
// goes first where the folder lets it go while it is open (a folder frozen
// since the plan fails here, the earlier file untouched), the room is taken
// ahead, and signals wait until it is done. Where a FUSE daemon cannot let
// an open file go, it goes after the copy.
bool pendingWrite::steps::deliverByCopy() {
  const bool removed = temporary->discard();
  if (!removed && refusedByFolder(temporary->removalError()))
    return fail(writeCause::notRemoved, hiddenName(), temporary->removalError());
  const bool written = writeInto([this](int fd) {
    struct stat source {};
    struct stat target {};
    if (fstat(finished.get(), &source) != 0 || fstat(fd, &target) != 0) return errno;
    if (!roomFor(fd, source.st_size, target.st_size)) return errno;
    const signalsHeld held;
    // Written over the earlier bytes and cut to length at the end, so that
    // the blocks taken ahead are kept.
    if (!copyFile(finished.get(), fd) || ftruncate(fd, source.st_size) != 0) return errno;
    return 0;
  });
  finished = fileDescriptor();
  if (!written) {
    (void)temporary->discard();
    return false;
  }
  if (!removed && !temporary->discard()) return fail(writeCause::notRemoved, hiddenName(), temporary->removalError());
  return true;
}

pendingWrite::pendingWrite(std::string path, const wholeFileOptions& options, fileBody body)
    : state(std::make_unique<steps>()) {
  state->path = std::move(path);
  state->options = options;
  state->body = std::move(body);
}

pendingWrite::~pendingWrite() = default;

bool pendingWrite::prepare() { return state->prepare(); }

bool pendingWrite::deliver() { return state->deliver(); }

bool pendingWrite::writesAtDelivery() const {
  const writeWay way = state->plan.way;
  return way == writeWay::inPlace || way == writeWay::intoNode || way == writeWay::kernelsOwn;
}

const writeFailure& pendingWrite::failure() const { return state->failure; }

writeOutcome writeWholeFile(const std::string& path, const wholeFileOptions& options, const fileBody& body) {
  pendingWrite write(path, options, body);
  writeOutcome outcome;
  outcome.written = write.prepare() && write.deliver();
  if (!outcome.written) outcome.failure = write.failure();
  return outcome;
}
