#include "io/writePlan.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "io/entryFacts.h"
#include "io/processPrivileges.h"

namespace {

// The attribute flags and mount of an opened entry, as far as the file
// system tells them. Where statx does not tell the flags (an older kernel, a
// sandbox), a file or folder is opened for reading and asked as chattr asks;
// an open that would wait on another process's lease gives up at once.
entryFacts factsOf(int fd) {
  entryFacts facts;
  (void)readEntryFacts(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, facts);
  if (facts.flagsKnown || (!S_ISREG(facts.mode) && !S_ISDIR(facts.mode))) return facts;
  const fileDescriptor opened = reopenedThroughProc(fd, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  int flags = 0;
  if (opened.valid() && ioctl(opened.get(), FS_IOC_GETFLAGS, &flags) == 0) {
    facts.appendOnly = (flags & FS_APPEND_FL) != 0;
    facts.immutable = (flags & FS_IMMUTABLE_FL) != 0;
  }
  return facts;
}

bool sameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether this process may make a file in the folder, as an open with
// O_CREAT would be allowed; errno tells why not.
bool folderTakesNewFiles(const pathLanding& at, const entryFacts& folder) {
  if (folder.immutable) {
    errno = EPERM;
    return false;
  }
  return mayAccess(at.folder.get(), ".", W_OK | X_OK);
}

// Whether the kernel lets this process rename a file onto the earlier one:
// in a sticky folder only the file's owner, the folder's owner or a process
// with CAP_FOWNER may replace it. Only foreseen: a rename refused all the
// same delivers the file by copy.
bool stickyFolderAllowsReplacing(const pathLanding& at) {
  if ((at.folderStatus.st_mode & S_ISVTX) == 0) return true;
  const uid_t user = geteuid();
  return at.entryStatus.st_uid == user || at.folderStatus.st_uid == user || hasCapability(CAP_FOWNER);
}

// The earlier file opened again by its descriptor, so that no entry planted
// at its name meanwhile can be opened instead; by its name where the
// process file system is not mounted, checked by the caller.
fileDescriptor reopen(const pathLanding& at, int flags) {
  fileDescriptor fd = reopenedThroughProc(at.entry.get(), flags | O_NOCTTY);
  if (fd.valid() || errno != ENOENT) return fd;
  return fileDescriptor(openat(at.folder.get(), at.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
}

void refuse(writePlan& plan, writeCause cause, const std::string& entry, int error) {
  plan.way = writeWay::refused;
  plan.failure.cause = cause;
  plan.failure.entry = entry;
  plan.failure.folder = plan.at.folderText;
  plan.failure.error = error;
}

// How an existing regular file a user named is written.
void planReplacement(writePlan& plan, bool readEarlier) {
  const pathLanding& at = plan.at;
  const entryFacts entry = factsOf(at.entry.get());
  // A file that may not be written keeps its contents, as an open for
  // writing would have refused it: a read-only file, an append-only or
  // immutable one, one on a read-only file system.
  if (entry.appendOnly || entry.immutable) return refuse(plan, writeCause::notWritable, at.entryText, EPERM);
  if (!mayAccess(at.folder.get(), at.name.c_str(), W_OK))
    return refuse(plan, writeCause::notWritable, at.entryText, errno);
  plan.replacesFile = true;
  plan.copyAllowed = true;
  // No hidden file can be made beside it, or none could be taken away
  // again: the file itself is rewritten.
  const entryFacts folder = factsOf(at.folder.get());
  plan.way = writeWay::inPlace;
  if (folder.appendOnly || !folderTakesNewFiles(at, folder)) return;
  // A new file cannot take its place: a sticky folder's rule, a file
  // mounted on its own, an earlier file that cannot be read for what it
  // has. The new contents are made whole first, then copied into it.
  plan.way = writeWay::copyInPlace;
  if (!stickyFolderAllowsReplacing(at)) return;
  if (folder.mountKnown && entry.mountKnown && folder.mount != entry.mount) return;
  if (readEarlier) {
    plan.earlier = reopen(at, O_RDONLY);
    struct stat opened {};
    if (!plan.earlier.valid() || fstat(plan.earlier.get(), &opened) != 0 || !sameInode(opened, at.entryStatus)) {
      plan.earlier = fileDescriptor();
      return;
    }
  }
  plan.way = writeWay::byRename;
}

}  // namespace

writePlan planWrite(pathLanding landing, const wholeFileOptions& options, bool readEarlier) {
  const bool follow = options.links == linkHandling::followLinks;
  writePlan plan;
  plan.at = std::move(landing);
  const pathLanding& at = plan.at;
  if (at.kind == landingKind::refused) {
    plan.failure = at.failure;
    return plan;
  }
  if (at.kind == landingKind::kernelsOwn) {
    plan.way = writeWay::kernelsOwn;
    return plan;
  }
  if (!at.exists()) {
    const entryFacts folder = factsOf(at.folder.get());
    if (!folderTakesNewFiles(at, folder)) {
      refuse(plan, writeCause::noNewFile, at.entryText, errno);
      return plan;
    }
    // A folder that lets no entry be renamed or removed takes the file made
    // at its name; a hidden file could not be taken away again.
    plan.way = folder.appendOnly ? writeWay::inPlace : writeWay::byRename;
    plan.copyAllowed = true;
    return plan;
  }
  const mode_t type = at.entryStatus.st_mode & S_IFMT;
  if (type == S_IFDIR) {
    refuse(plan, writeCause::isFolder, at.entryText, EISDIR);
    return plan;
  }
  if (!follow) {
    // The program's own folder: whatever stands there is replaced; only a
    // regular file could be written in place.
    plan.replacesFile = type == S_IFREG;
    plan.copyAllowed = plan.replacesFile;
    plan.way = writeWay::byRename;
    return plan;
  }
  if ((type == S_IFREG || type == S_IFIFO) && plantedByOthers(at.folderStatus, at.entryStatus)) {
    refuse(plan, writeCause::untrustedEntry, at.entryText, 0);
    plan.failure.owner = at.entryStatus.st_uid;
    return plan;
  }
  if (type == S_IFREG) {
    planReplacement(plan, readEarlier);
    return plan;
  }
  // A device or a FIFO is written into: renaming over it would replace the
  // node itself. A socket cannot be opened at all.
  if (type == S_IFSOCK) {
    refuse(plan, writeCause::isSocket, at.entryText, ENXIO);
  } else if (!mayAccess(at.folder.get(), at.name.c_str(), W_OK)) {
    refuse(plan, writeCause::notWritable, at.entryText, errno);
  } else {
    plan.way = writeWay::intoNode;
  }
  return plan;
}

writePlan planWrite(const std::string& path, const wholeFileOptions& options, bool readEarlier) {
  return planWrite(resolveForWriting(path, options.links == linkHandling::followLinks), options, readEarlier);
}

fileDescriptor openPlannedEntry(const writePlan& plan, int flags) {
  const pathLanding& at = plan.at;
  fileDescriptor fd = reopen(at, flags);
  struct stat opened {};
  struct stat named {};
  if (!fd.valid() || fstat(fd.get(), &opened) != 0 || !sameInode(opened, at.entryStatus)) return fileDescriptor();
  if (fstatat(at.folder.get(), at.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameInode(named, opened))
    return fileDescriptor();
  if (plantedByOthers(at.folderStatus, opened)) return fileDescriptor();
  return fd;
}
