#pragma once

#include <sys/types.h>

// What this process may do to files beyond their permission bits, as the
// kernel decides it: its effective capabilities and its groups.

// Whether the capability (CAP_CHOWN, CAP_FOWNER, CAP_FSETID ...) is in the
// process's effective set.
bool hasCapability(int capability);

// Whether the group is the process's effective group or one of its
// supplementary groups.
bool inGroup(gid_t group);
