#pragma once

#include <sys/stat.h>

#include <string>

#include "io/fileDescriptor.h"
#include "io/writeFailure.h"

// Where writing a path lands, found one component at a time, each opened
// relative to the folder opened before it and without following links, so
// that every decision is made on what was opened and never on the path
// again. A folder is opened as a folder, as the kernel's own walk opens it,
// so that an automount on the way is mounted. A link is read from its own
// descriptor and its text walked the same way, in every component: in a
// sticky folder that others may write (as /tmp), a link is followed only when
// it belongs to this process's user or to the folder's owner, since anyone
// could have planted it there. Linux gives up after the same number of links.
constexpr int linkChainLimit = 40;

enum class landingKind {
  // `name` in `folder` is what the write replaces or makes.
  entry,
  // The last component is a link of the kernel's process file system
  // (/dev/stdout and /dev/fd/N lead there): `name` in `folder` is opened as
  // the kernel resolves it, its own links followed.
  kernelsOwn,
  // The path cannot be written: `failure` says why.
  refused,
};

struct pathLanding {
  landingKind kind = landingKind::refused;
  // Opened only to name things in it (O_PATH).
  fileDescriptor folder;
  struct stat folderStatus {};
  // The folder and the entry as paths the user can find, for messages: the
  // path as typed, or as the links on the way spell it.
  std::string folderText;
  std::string entryText;
  std::string name;
  // What stands at the name, opened without following it (O_PATH); not
  // valid when nothing stands there.
  fileDescriptor entry;
  struct stat entryStatus {};
  writeFailure failure;

  bool exists() const { return entry.valid(); }
};

// Resolves the path for writing. With `followLast` unset, whatever stands at
// the last component (a link too) is the entry; the links of the folders on
// the way are followed in either case.
pathLanding resolveForWriting(const std::string& path, bool followLast);

// A sticky folder that others may write, where entries of several users
// stand side by side and none may rename or remove another's.
bool sharedStickyFolder(const struct stat& folder);

// In such a folder only this process's user and the folder's owner are
// trusted to have put an entry there.
bool plantedByOthers(const struct stat& folder, const struct stat& entry);
