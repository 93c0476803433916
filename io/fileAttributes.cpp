#include "io/fileAttributes.h"

#include <linux/capability.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "io/processPrivileges.h"

namespace {

// The access control list, in the form the kernel keeps it in.
constexpr const char* accessList = "system.posix_acl_access";

// A file system without extended attributes has no list either.
bool noSuchAttribute(int error) { return error == ENODATA || error == ENOTSUP; }

// An attribute list or value grows between the size query and the reading
// only when someone changes it meanwhile; a few rounds settle it.
constexpr int readAttempts = 8;

// What `query` gives, asked first for its size (with no room), then into
// that much room; false (errno set) when it cannot be had.
template <typename bytesQuery>
bool readBytes(const bytesQuery& query, std::vector<char>& bytes) {
  for (int attempt = 0; attempt < readAttempts; ++attempt) {
    const ssize_t size = query(nullptr, 0);
    if (size < 0) return false;
    bytes.resize(static_cast<size_t>(size));
    const ssize_t got = query(bytes.data(), bytes.size());
    if (got >= 0) {
      bytes.resize(static_cast<size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

bool readAttribute(int fd, const char* name, std::vector<char>& value) {
  return readBytes([fd, name](char* room, size_t size) { return fgetxattr(fd, name, room, size); }, value);
}

// The names of the file's attributes, each ended by a zero byte.
bool attributeNames(int fd, std::vector<char>& names) {
  return readBytes([fd](char* room, size_t size) { return flistxattr(fd, room, size); }, names);
}

// File capabilities: every write of a file takes them off.
constexpr const char* fileCapabilities = "security.capability";

// Every attribute but the access list and the capabilities, as far as this
// process may set them.
void copyOtherAttributes(int from, int to) {
  std::vector<char> names;
  if (!attributeNames(from, names)) return;
  std::vector<char> value;
  for (size_t at = 0; at < names.size(); at += std::strlen(&names[at]) + 1) {
    const char* name = &names[at];
    if (std::strcmp(name, accessList) == 0 || std::strcmp(name, fileCapabilities) == 0) continue;
    if (readAttribute(from, name, value)) (void)fsetxattr(to, name, value.data(), value.size(), 0);
  }
}

// The new file's access list made the earlier file's, or taken off when the
// earlier file had none (the new one may have inherited the folder's default).
bool copyAccessList(int from, int to) {
  std::vector<char> list;
  if (readAttribute(from, accessList, list)) return fsetxattr(to, accessList, list.data(), list.size(), 0) == 0;
  if (!noSuchAttribute(errno)) return false;
  return fremovexattr(to, accessList) == 0 || noSuchAttribute(errno);
}

// The bits a write of the earlier file would have left it: without
// CAP_FSETID the kernel clears set-user-ID, and set-group-ID where the group
// may execute the file or the writer is not of its group.
mode_t bitsAfterAWrite(const struct stat& status) {
  mode_t bits = status.st_mode & 07777;
  if (hasCapability(CAP_FSETID)) return bits;
  bits &= ~static_cast<mode_t>(S_ISUID);
  if ((bits & S_IXGRP) != 0 || !inGroup(status.st_gid)) bits &= ~static_cast<mode_t>(S_ISGID);
  return bits;
}

}  // namespace

bool carryAttributes(int earlier, const struct stat& status, int made) {
  struct stat now {};
  if (fstat(made, &now) != 0) return false;
  // The owner first: a change of owner drops the set-user-ID bits and file
  // capabilities. A process that may not give files away (EPERM: an
  // ordinary user, a root squashed by a file server) keeps the new file as
  // its own, as an editor writing by rename does, but the group must be the
  // earlier one's all the same. Any other refusal is the file system's or
  // the namespace's (an owner it cannot map).
  bool ownerGiven = now.st_uid == status.st_uid;
  if (!ownerGiven || now.st_gid != status.st_gid) {
    if (fchown(made, status.st_uid, status.st_gid) == 0) {
      ownerGiven = true;
    } else {
      if (errno != EPERM) return false;
      if (now.st_gid != status.st_gid && fchown(made, static_cast<uid_t>(-1), status.st_gid) != 0) return false;
    }
  }
  copyOtherAttributes(earlier, made);
  if (!copyAccessList(earlier, made)) return false;
  // Last, since setting the access list sets the group bits from its mask:
  // the earlier bits agree with the earlier list, so this keeps the list.
  const mode_t bits = bitsAfterAWrite(status);
  if (fchmod(made, bits) != 0) return false;
  // What the file system made of it: one that takes a change and keeps
  // another is no better than one that refuses.
  if (fstat(made, &now) != 0) return false;
  return (now.st_mode & 07777) == bits && now.st_gid == status.st_gid && (!ownerGiven || now.st_uid == status.st_uid);
}
