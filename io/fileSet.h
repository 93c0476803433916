#pragma once

#include <memory>
#include <string>
#include <vector>

#include "io/wholeFile.h"

// Files replaced as one set, as the outputs of one run: every file is made
// whole beside its name, in the order added, before any earlier file is
// replaced; then they are put at their names in that order. A failure or a
// signal before the first is put leaves every earlier file as it was; the
// files that have no hidden file (see pendingWrite) are written at their
// turn in that second step. Signals wait while the files are put at their
// names, but for a body written at its turn.
class fileSet {
public:
  // A file of `kind` ("MRC", "XMD"), as its write message names it.
  void add(std::string path, const char* kind, fileBody body, const wholeFileOptions& options = wholeFileOptions());

  // Writes them all; the first that fails raises its write message, and the
  // files after it are not touched.
  void write();

private:
  struct member {
    std::string path;
    const char* kind;
    std::unique_ptr<pendingWrite> write;
  };
  std::vector<member> members;
};
