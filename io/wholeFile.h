#pragma once

#include <functional>
#include <ostream>
#include <string>

// Writing a file whole or not at all. The new contents go to a temporary file
// beside the final one, which is renamed onto the final path only once every
// byte is written and the file is closed: at any moment the path holds the
// earlier file or the new one, never a mixture or a half-written file, even
// on a full disk, when the process is killed, or when two processes write the
// same path (the later rename wins, whole).

// Symbolic links followed before the last component is written; Linux gives
// up at the same count.
constexpr int linkChainLimit = 40;

// Where writing the path lands: its last component's symbolic links followed,
// dangling ones too (writing creates their target), a relative link read from
// the folder of the link. A loop or a chain of more than linkChainLimit links
// stops at the path reached then, which cannot be written.
std::string writtenPath(const std::string& path);

// What stands at the path when the new file is put there.
enum class linkHandling {
  // A link is written at its target and stays a link; a device or a FIFO is
  // written in place, since renaming over it would replace the node itself;
  // an existing file this process may not write is left alone (a failure).
  // For the files a user names.
  followLinks,
  // Whatever stands at the path (a file, a link, a device node) is replaced
  // by the new file; only a folder is a failure. For files in folders the
  // program owns, where a link planted there must not lead the write outside.
  replaceEntry,
};

struct wholeFileOptions {
  linkHandling links = linkHandling::followLinks;
  // Flush the new file (and its folder entry) to the disk before it counts as
  // written, so that a crash of the machine right after cannot leave an empty
  // file where a result stood.
  bool syncToDisk = true;
};

// Writes the file through `body`, which writes into the stream it is given;
// the stream's state after the body, its flush, the sync and the closing all
// decide success. Returns false on any failure: the path then holds what it
// held before, and no temporary file is left behind, also when the body
// throws or a signal that ends the process arrives during the writing (all
// of them but SIGKILL, as long as the process has left them at their default
// action). Only the rename touches the earlier file: it is never opened for
// writing, so a folder watcher sees the new file arrive once, by the rename.
//
// A replaced file keeps its permission bits, its extended attributes (its
// access control list among them) and, where this process may set them, its
// owner and group; a new file gets what an open of the path would give it
// (the umask, or the folder's default access control list). Bits or an owner
// the file system will not take are no failure.
//
// In a sticky folder that others may write (as /tmp), a link is followed only
// when it belongs to this process's user or to the folder's owner, and a file
// or FIFO that belongs to neither is left alone: that is a failure, before
// anything is written.
//
// The file is written in place, as a plain rewrite that a failure can leave
// partly written, where no temporary file can be put there: when the folder
// refuses a new file beside an existing writable one, or the rename onto it
// (a folder this process may not write, a sticky folder, a file mounted on
// its own, a file system without rename), when the access control list of
// the earlier file cannot be read or carried over, and when the path leads through
// the kernel's own links (/dev/stdout, /proc/self/fd/N) or the kernel sees
// another file at the path than the links lead to.
bool writeWholeFile(const std::string& path, const wholeFileOptions& options,
                    const std::function<void(std::ostream&)>& body);
