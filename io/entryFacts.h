#pragma once

#include <sys/types.h>

#include <cstdint>

// What the kernel tells of an entry beyond its status: the mount through
// which it is reached (statx gives it from Linux 5.8 on; a bind mount of a
// folder of the same file system shares the device, so only the mount tells
// it apart) and its append-only and immutable attribute flags.
struct entryFacts {
  mode_t mode = 0;
  dev_t device = 0;
  bool mountKnown = false;
  uint64_t mount = 0;
  // Whether the two flags below were told (statx tells them where the file
  // system keeps them; its older fallback does not).
  bool flagsKnown = false;
  bool appendOnly = false;
  bool immutable = false;
};

// The facts of the entry `name` of the open folder, with statx's flags
// (AT_EMPTY_PATH and "" for the descriptor itself). Where statx is missing
// or refused (an old kernel, a sandbox), the mode and device of fstatat
// alone, the flags untold. False when neither tells.
bool readEntryFacts(int folder, const char* name, int flags, entryFacts& facts);
