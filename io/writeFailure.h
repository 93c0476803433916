#pragma once

#include <sys/types.h>

#include <string>

// Why a file could not be written, carried from the step that met it to the
// message: what went wrong, the entry it concerns as a path the user can
// find (the path as typed, or as the links on the way spell it), and the
// errno value where the system gave one.
enum class writeCause {
  none,
  // The walk: a folder on the way is not there, is no folder, or cannot be
  // opened (errno).
  missingFolder,
  notAFolder,
  unreachable,
  // A link with no text.
  emptyLink,
  // A link, or a file or FIFO, in a shared sticky folder (`folder`) that
  // belongs to another user (`owner`).
  untrustedLink,
  untrustedEntry,
  // What stands at the name cannot take the file.
  isFolder,
  isSocket,
  notWritable,
  // The folder lets no file be made in it (errno).
  noNewFile,
  // The entry is no longer the one planned: another process put something at
  // the name.
  changed,
  // Writing, syncing or closing the file failed (errno).
  failedWrite,
  // The new file could not be put at the name (errno).
  notReplaced,
  // The hidden file beside the name could not be removed (`entry`, errno).
  notRemoved,
};

struct writeFailure {
  writeCause cause = writeCause::none;
  std::string entry;
  std::string folder;
  uid_t owner = 0;
  int error = 0;
};

// The message of a file of `kind` ("MRC", "XMD") that could not be written:
// "Error: Unable to write MRC file of <path>!", then the cause as a second
// sentence. The same for the check before the work and for the write.
std::string unableToWrite(const char* kind, const std::string& path, const writeFailure& failure);
