/*
 * Turns a writeFailure into the message a user reads. causeOf picks one sentence per cause and
 * fills in the entry, folder, owner or errno text it needs, and unableToWrite puts that sentence
 * after the fixed "Error: Unable to write … file of …!" opening. Paths are shown through
 * printablePath.
 */
#include "io/writeFailure.h"

#include <cstring>

#include "io/printablePath.h"

namespace {

// The system's own words for an errno value, as cp and tee give them.
std::string reason(int error) {
  // An errno of 0 means the system gave no error, so a general sentence takes its place and the
  // message never ends in an empty reason.
  if (error == 0) return "The data could not be written";
  return std::strerror(error);
}

// An empty entry is shown as "." instead of as nothing.
std::string shown(const std::string& path) { return path.empty() ? "." : printablePath(path); }

std::string theFolder(const std::string& folder) {
  // An empty folder text and "." both mean the current folder, so either one reads as "the working
  // folder".
  return folder.empty() || folder == "." ? "the working folder" : "the folder " + printablePath(folder);
}

std::string theStickyFolder(const std::string& folder) {
  return folder.empty() || folder == "." ? "the working folder, a shared sticky folder"
                                         : "the shared sticky folder " + printablePath(folder);
}

// For writeCause::none, or a value that no case matches, the result is empty and the message gets
// no second sentence.
std::string causeOf(const writeFailure& f) {
  switch (f.cause) {
    case writeCause::none:
      return "";
    case writeCause::missingFolder:
      return "The folder " + shown(f.entry) + " does not exist.";
    case writeCause::notAFolder:
      return shown(f.entry) + " is not a folder.";
    case writeCause::unreachable:
      return shown(f.entry) + ": " + reason(f.error) + ".";
    case writeCause::emptyLink:
      return "The link " + shown(f.entry) + " is empty.";
    case writeCause::untrustedLink:
      // The owner is shown as its numeric user ID, not as a user name.
      return "The link " + shown(f.entry) + " belongs to user " + std::to_string(f.owner) + " in " +
             theStickyFolder(f.folder) + ".";
    case writeCause::untrustedEntry:
      return "The file " + shown(f.entry) + " belongs to user " + std::to_string(f.owner) + " in " +
             theStickyFolder(f.folder) + ".";
    case writeCause::isFolder:
      return shown(f.entry) + " is a folder.";
    case writeCause::isSocket:
      return shown(f.entry) + " is a socket.";
    case writeCause::notWritable:
      return shown(f.entry) + " cannot be written: " + reason(f.error) + ".";
    case writeCause::noNewFile:
      return "No file can be made in " + theFolder(f.folder) + ": " + reason(f.error) + ".";
    case writeCause::changed:
      return shown(f.entry) + " was changed by another process during the write.";
    case writeCause::failedWrite:
      return reason(f.error) + ".";
    case writeCause::notReplaced:
      return "The new file could not be put at " + shown(f.entry) + ": " + reason(f.error) + ".";
    case writeCause::notRemoved:
      return "The hidden file " + shown(f.entry) + " could not be removed: " + reason(f.error) + ".";
  }
  return "";
}

}  // namespace

std::string unableToWrite(const char* kind, const std::string& path, const writeFailure& failure) {
  // With a cause of none, only the first sentence is given. Otherwise a space and the cause
  // sentence follow the "!".
  const std::string cause = causeOf(failure);
  return std::string("Error: Unable to write ") + kind + " file of " + printablePath(path) + "!" +
         (cause.empty() ? "" : " " + cause);
}
