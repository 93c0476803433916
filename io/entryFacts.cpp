#include "io/entryFacts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

bool readEntryFacts(int folder, const char* name, int flags, entryFacts& facts) {
  facts = entryFacts();
  struct statx status {};
  if (statx(folder, name, flags, STATX_TYPE | STATX_MNT_ID, &status) == 0) {
    facts.mode = status.stx_mode;
    facts.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    facts.mountKnown = (status.stx_mask & STATX_MNT_ID) != 0;
    facts.mount = status.stx_mnt_id;
    const uint64_t told = status.stx_attributes & status.stx_attributes_mask;
    facts.appendOnly = (told & STATX_ATTR_APPEND) != 0;
    facts.immutable = (told & STATX_ATTR_IMMUTABLE) != 0;
    // Where the kernel lacks statx the C library answers it from fstatat,
    // which tells no flags; so do some file systems.
    constexpr uint64_t bothFlags = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    facts.flagsKnown = (status.stx_attributes_mask & bothFlags) == bothFlags;
    return true;
  }
  // Missing (before Linux 4.11), refused by a sandbox, or refusing a flag.
  if (errno != ENOSYS && errno != EPERM && errno != EINVAL) return false;
  struct stat plain {};
  if (fstatat(folder, name, &plain, flags) != 0) return false;
  facts.mode = plain.st_mode;
  facts.device = plain.st_dev;
  return true;
}
