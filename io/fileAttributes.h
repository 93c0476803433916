#pragma once

#include <sys/stat.h>

// Gives a new file what the earlier file it replaces had, less what a write
// of the earlier file would have taken from it (set-user-ID and set-group-ID
// bits, file capabilities): its extended attributes, its access control list
// among them, its owner and group where this process may set them, and its
// permission bits, in the order that leaves all of them as they were (a
// change of owner clears some bits and attributes, and the list and the bits
// set each other). Attributes of a
// namespace this process may not set are skipped, and bits or an owner that
// the file system will not take are no failure: the new file keeps what the
// file system gives it. `earlier` is the earlier file opened for reading and
// `status` its status; `made` the new file.
//
// False only when the earlier file's access control list could not be read
// or given to the new file (nor an inherited one taken off it): the new file
// would then grant what the earlier one did not.
bool carryAttributes(int earlier, const struct stat& status, int made);
