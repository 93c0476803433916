#pragma once

#include <sys/types.h>

// What this process may do to files beyond their permission bits, as the
// kernel decides it: its effective capabilities and its groups.

// Whether the capability (CAP_FOWNER, CAP_FSETID ...) is in the process's
// effective set.
bool hasCapability(int capability);

// Whether the group is the process's effective group or one of its
// supplementary groups.
bool inGroup(gid_t group);

// Whether the kernel would let this process `mode` (W_OK, W_OK | X_OK) the
// entry `name` of the open folder ("." for the folder itself): its bits, its
// access control list, a read-only mount, an immutable flag. Asked with the
// original faccessat call, which every kernel has and every sandbox lets
// through (the C library's faccessat tries faccessat2 of Linux 5.8 first,
// and where a sandbox refuses that, answers with the refusal). That call
// asks for the real user and groups, which are this process's own unless it
// was started set-user-ID or set-group-ID; then nothing is foreseen and the
// write itself tells. False with errno set when not.
bool mayAccess(int folder, const char* name, int mode);
