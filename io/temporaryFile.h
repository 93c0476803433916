#pragma once

#include <sys/types.h>

#include <string>

// The hidden file ".name.XXXXXX" that a new file is written into beside its
// final name, in a folder held open, so that neither the path's length nor a
// change of the folder's path matters. Until it is renamed onto the final
// name it is removed when this object goes (a failure, or an exception out of
// the writing) and when a signal ends the process that made it: every signal
// whose default action ends it (SIGKILL alone cannot be caught), as long as
// the process leaves the signal at that default. The handler runs on an
// alternate stack, so a body that overflows its stack still has it removed.
// A child forked meanwhile that dies by a signal leaves the file alone. An
// ignored signal stays ignored, a handler of someone else's is kept, the
// process still ends by the signal, and once no temporary file is left the
// dispositions are as before, except those changed while it existed.
//
// The files pending removal and the saved dispositions are process-wide and
// unguarded: the system is single-threaded by design, so do not make
// temporaries from more than one thread.
class temporaryFile {
public:
  // Makes the file in the folder (a descriptor that must stay open while
  // this object lives), exclusively, for reading and writing, with the mode
  // given less what the umask or the folder's default access control list
  // take.
  temporaryFile(int folder, const std::string& finalName, mode_t mode);
  ~temporaryFile();
  temporaryFile(const temporaryFile&) = delete;
  temporaryFile& operator=(const temporaryFile&) = delete;

  // Whether the file was made; error() tells why not (an errno value).
  bool made() const { return creationError == 0; }
  int error() const { return creationError; }
  int descriptor() const { return fd; }
  const std::string& fileName() const { return name; }

  // Closes the file; false when closing reports a failure.
  bool close();
  // Renames the closed file onto the final name in the folder: 0, or the
  // errno value of the failure, the file then still waiting to be removed.
  int renameOnto(const std::string& finalName);
  // Removes the file now, unless it was renamed: true when it is gone (or
  // was renamed, or never made), false when it could not be removed, the
  // file then still waiting to be removed, with removalError() telling why.
  bool discard();
  int removalError() const { return lastRemovalError; }

private:
  int folder;
  int fd = -1;
  bool settled = false;  // renamed or removed: nothing is left to remove
  int creationError = 0;
  int lastRemovalError = 0;
  int slot = -1;
  std::string name;
};
