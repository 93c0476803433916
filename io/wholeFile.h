#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "io/writeFailure.h"
#include "io/writePlan.h"

// Writing a file whole or not at all: the new contents go to a hidden file
// beside the final one, renamed onto the final name once every byte is
// written, so that the name holds the earlier file or the new one, never a
// mixture. Each step decides on what it opened, never on the path again.
// docs/outputs.md tells the whole policy: when a file is written in place
// instead, what a replaced file keeps, signals, syncs and links.

using fileBody = std::function<void(std::ostream&)>;

// What a write came to: written, or why not.
struct writeOutcome {
  bool written = false;
  writeFailure failure;
  explicit operator bool() const { return written; }
};

// One file written in two steps, so that several can be replaced as one set
// (see fileSet): `prepare` plans the write and, where the file has a hidden
// file, runs the body into it; `deliver` puts the finished file at its name,
// or, where it has none (a device, a FIFO, the kernel's own links, a folder
// that takes no new file), runs the body into the file itself. The body runs
// exactly once; the stream's state after it decides its success. A hidden
// file not delivered goes with this object, or with a signal that ends the
// process.
class pendingWrite {
public:
  pendingWrite(std::string path, const wholeFileOptions& options, fileBody body);
  ~pendingWrite();
  pendingWrite(const pendingWrite&) = delete;
  pendingWrite& operator=(const pendingWrite&) = delete;

  bool prepare();
  bool deliver();
  // Whether `deliver` runs the body (and may take long, or wait on a pipe).
  bool writesAtDelivery() const;
  const writeFailure& failure() const;

private:
  struct steps;
  std::unique_ptr<steps> state;
};

// Both steps at once.
writeOutcome writeWholeFile(const std::string& path, const wholeFileOptions& options, const fileBody& body);
