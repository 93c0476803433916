#pragma once

#include <string>

#include "io/fileDescriptor.h"
#include "io/pathResolution.h"
#include "io/writeFailure.h"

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

// How a file will be written (docs/outputs.md tells when each is taken).
enum class writeWay {
  refused,
  // Made whole in a hidden file beside the name, then renamed onto it.
  byRename,
  // Made whole in a hidden file beside the name, then copied into the
  // earlier file: the folder takes a new file but not the rename onto this
  // one.
  copyInPlace,
  // No hidden file can be made (a folder that takes no new file): the
  // earlier file truncated and written, or, in an append-only folder, the new
  // file made at its name.
  inPlace,
  // A device or a FIFO, written into.
  intoNode,
  // Opened as the kernel resolves the rest of the path (its own links to
  // open files) and written into.
  kernelsOwn,
};

struct writePlan {
  writeWay way = writeWay::refused;
  pathLanding at;
  // An earlier regular file stands at the name.
  bool replacesFile = false;
  // Whether a refusal that only the write meets (a rename or an attribute
  // refused) may still deliver the finished file by copy.
  bool copyAllowed = false;
  // The earlier file, open for reading its attributes (by rename only).
  fileDescriptor earlier;
  // Why it is refused.
  writeFailure failure;
};

// Plans the write from the folder the path led to and what stands at its
// name, without writing anything. `readEarlier` opens the earlier file for
// its attributes, waiting as an open for writing would where another process
// holds a lease on it; a check made long before the write needs it not.
writePlan planWrite(pathLanding at, const wholeFileOptions& options, bool readEarlier);

// The path resolved (see resolveForWriting), then planned.
writePlan planWrite(const std::string& path, const wholeFileOptions& options, bool readEarlier);

// The earlier file as the plan found it, opened again with `flags`: its own
// inode and nothing planted at its name since (fails otherwise).
fileDescriptor openPlannedEntry(const writePlan& plan, int flags);
