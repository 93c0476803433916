#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "io/writePlan.h"

// Writing a file whole or not at all. The new contents go to a temporary file
// beside the final one, which is renamed onto the final name only once every
// byte is written and the file is closed: at any moment the name holds the
// earlier file or the new one, never a mixture or a half-written file, even
// on a full disk, when the process is killed, or when two processes write the
// same path (the later rename wins, whole).
//
// The path is resolved once, one component at a time (see pathLanding), and
// the write is planned from the folder reached and what stands at the name
// before anything is written (see writePlan); from then on only the opened
// folder is used, never the path again, so that nothing planted meanwhile is
// written through.

// Writes the file through `body`, which writes into the stream it is given
// and runs exactly once; the stream's state after the body, its flush, the
// syncs and the closing all decide success. Returns false on any failure:
// the path then holds what it held before, and no temporary file is left
// behind, also when the body throws or a signal that ends the process
// arrives during the writing (all of them but SIGKILL, as long as the
// process has left them at their default action); a temporary file that
// cannot be removed is a failure too. One failure comes only once the path
// holds the new file: a sync of its folder that fails after the rename (a
// failing disk), since the new entry might not outlive a crash. Only the
// rename touches the earlier file: it is never opened for writing, so a
// folder watcher sees the new file arrive once, by the rename.
//
// A replaced file keeps its permission bits, its extended attributes (its
// access control list among them), its owner and its group, less what a
// write of it would have taken (set-user-ID and set-group-ID bits where this
// process lacks CAP_FSETID, file capabilities); a new file gets what an open
// of the path would give it (the umask, or the folder's default access
// control list). Bits or an owner the file system will not take are no
// failure.
//
// In a sticky folder that others may write (as /tmp), a link is followed
// only when it belongs to this process's user or to the folder's owner, in
// every component of the path, and a file or FIFO at the name that belongs
// to neither is left alone: that is a failure, before anything is written.
//
// The file is written in place, as a plain rewrite that a failure can leave
// partly written, where no new file can take its place with everything the
// earlier one had: a folder that refuses new files or renames (not
// writable, append-only, a sticky folder whose rule refuses the rename), a
// file mounted on its own, an earlier file whose owner or group the new file
// could not get or that cannot be read for its attributes. An attribute or a
// rename refused only once the new file is whole sends that finished file in
// place, copied; the body is not run again. A path that leads through the
// kernel's own links (/dev/stdout, /proc/self/fd/N) is opened as the kernel
// resolves it and written into.
bool writeWholeFile(const std::string& path, const wholeFileOptions& options,
                    const std::function<void(std::ostream&)>& body);

// Whether the path could be written as things stand, found by the plan the
// write would make, with nothing written or opened for writing: a check
// before long work, which cannot foresee a disk that fills up meanwhile.
bool wholeFileWritable(const std::string& path, const wholeFileOptions& options);
