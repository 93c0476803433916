/*
 * Answers what this process may do to files, as the kernel sees it: effective capabilities through
 * capget, groups through getgroups, and access checks through the raw faccessat system call.
 */
#include "io/processPrivileges.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

bool hasCapability(int capability) {
  // The C library has no wrapper; the kernel's own interface is small.
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  header.pid = 0;
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  // Capabilities are spread over 32-bit words, so capability 33 is word 1, bit 1.
  const unsigned word = static_cast<unsigned>(capability) / 32;
  if (word >= _LINUX_CAPABILITY_U32S_3) return false;
  return (data[word].effective & (1u << (static_cast<unsigned>(capability) % 32))) != 0;
}

bool inGroup(gid_t group) {
  if (group == getegid()) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  for (int k = 0; k < got; ++k)
    if (groups[static_cast<size_t>(k)] == group) return true;
  return false;
}

bool mayAccess(int folder, const char* name, int mode) {
  // A set-ID process gets true here, because faccessat would check the real user rather than the
  // effective one.
  if (getuid() != geteuid() || getgid() != getegid()) return true;
  return syscall(SYS_faccessat, folder, name, mode) == 0;
}
