#include "io/writePlan.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "io/entryFacts.h"
#include "io/processPrivileges.h"

namespace {

// The attribute flags and mount of an opened entry, as far as the file
// system tells them.
entryFacts factsOf(int fd) {
  entryFacts facts;
  (void)readEntryFacts(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, facts);
  return facts;
}

bool sameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether this process may make a file in the folder, as an open with
// O_CREAT would be allowed.
bool folderTakesNewFiles(const pathLanding& at, const entryFacts& folder) {
  return !folder.immutable && faccessat(at.folder.get(), ".", W_OK | X_OK, AT_EACCESS) == 0;
}

// Whether this process may write the entry found, asked of the entry as
// opened rather than of its name.
bool entryWritable(const pathLanding& at) {
  return faccessat(at.entry.get(), "", W_OK, AT_EACCESS | AT_EMPTY_PATH) == 0;
}

// Whether the kernel lets this process rename a file onto the earlier one:
// in a sticky folder only the file's owner, the folder's owner or a process
// with CAP_FOWNER may replace it.
bool stickyFolderAllowsReplacing(const pathLanding& at) {
  if ((at.folderStatus.st_mode & S_ISVTX) == 0) return true;
  const uid_t user = geteuid();
  return at.entryStatus.st_uid == user || at.folderStatus.st_uid == user || hasCapability(CAP_FOWNER);
}

// Whether a new file of this process's can be given the earlier file's
// owner and group.
bool ownerAndGroupCarry(const struct stat& earlier) {
  if (hasCapability(CAP_CHOWN)) return true;
  return earlier.st_uid == geteuid() && inGroup(earlier.st_gid);
}

// The earlier file opened again by its descriptor, so that no entry planted
// at its name meanwhile can be opened instead; by its name where the
// process file system is not mounted, checked by the caller.
fileDescriptor reopen(const pathLanding& at, int flags) {
  fileDescriptor fd = reopenedThroughProc(at.entry.get(), flags | O_NOCTTY);
  if (fd.valid() || errno != ENOENT) return fd;
  return fileDescriptor(openat(at.folder.get(), at.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
}

// How an existing regular file a user named is written.
void planReplacement(writePlan& plan, bool readEarlier) {
  const pathLanding& at = plan.at;
  const entryFacts folder = factsOf(at.folder.get());
  const entryFacts entry = factsOf(at.entry.get());
  // A file that may not be written keeps its contents, as an open for
  // writing would have refused it: a read-only file, an append-only or
  // immutable one, one on a read-only file system.
  if (entry.appendOnly || entry.immutable || !entryWritable(at)) return;
  plan.replacesFile = true;
  plan.inPlaceAllowed = true;
  plan.way = writeWay::inPlace;
  // Written in place where no new file can take its place with everything
  // the earlier one had: a folder that takes no new file or lets nothing in
  // it be renamed or removed, a sticky folder's rule, a file mounted on its
  // own, an owner or group the new file could not get.
  if (!folderTakesNewFiles(at, folder) || folder.appendOnly || !stickyFolderAllowsReplacing(at)) return;
  if (folder.mountKnown && entry.mountKnown && folder.mount != entry.mount) return;
  if (!ownerAndGroupCarry(at.entryStatus)) return;
  if (readEarlier) {
    // Without reading the earlier file its attributes cannot be carried
    // over; rewriting it keeps them.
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

writePlan planWrite(const std::string& path, const wholeFileOptions& options, bool readEarlier) {
  const bool follow = options.links == linkHandling::followLinks;
  writePlan plan;
  plan.at = resolveForWriting(path, follow);
  const pathLanding& at = plan.at;
  if (at.kind == landingKind::refused) return plan;
  if (at.kind == landingKind::kernelsOwn) {
    plan.way = writeWay::kernelsOwn;
    return plan;
  }
  if (!at.exists()) {
    const entryFacts folder = factsOf(at.folder.get());
    if (!folderTakesNewFiles(at, folder)) return plan;
    // A folder that lets no entry be renamed or removed takes the file made
    // at its name; a temporary file could not be taken away again.
    plan.way = folder.appendOnly ? writeWay::inPlace : writeWay::byRename;
    plan.inPlaceAllowed = true;
    return plan;
  }
  const mode_t type = at.entryStatus.st_mode & S_IFMT;
  if (type == S_IFDIR) return plan;
  if (!follow) {
    // The program's own folder: whatever stands there is replaced; only a
    // regular file could be written in place.
    plan.replacesFile = type == S_IFREG;
    plan.inPlaceAllowed = plan.replacesFile;
    plan.way = writeWay::byRename;
    return plan;
  }
  if ((type == S_IFREG || type == S_IFIFO) && plantedByOthers(at.folderStatus, at.entryStatus)) return plan;
  if (type == S_IFREG) {
    planReplacement(plan, readEarlier);
    return plan;
  }
  // A device or a FIFO is written into: renaming over it would replace the
  // node itself. A socket cannot be opened at all.
  if ((type == S_IFIFO || type == S_IFCHR || type == S_IFBLK) && entryWritable(at)) plan.way = writeWay::intoNode;
  return plan;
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
