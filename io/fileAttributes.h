#pragma once

#include <sys/stat.h>

// Gives a new file what the earlier file it replaces had, less what a write
// of the earlier file would have taken from it (set-user-ID and set-group-ID
// bits, file capabilities): its owner where this process may give it (the
// new file stays the writer's otherwise), its group, its access control
// list, its other extended attributes as far as this process may set them,
// and its permission bits. `earlier` is the earlier file opened for reading
// and `status` its status; `made` the new file.
//
// False when the group, the list or the bits could not be given, or the
// owner was refused by the file system or the namespace rather than for
// want of privilege: the new file would grant other access than the earlier
// one, and must not take its place.
bool carryAttributes(int earlier, const struct stat& status, int made);
