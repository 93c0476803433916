#include "io/pathResolution.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <vector>

namespace {

// Adds the components of a path or a link's text so that its first one is
// taken next (the list is kept in reverse). Empty components between slashes
// say nothing; a text ending in "/" leaves an empty last one, which only a
// folder can be.
void pushComponents(const std::string& text, std::vector<std::string>& todo) {
  std::vector<std::string> pieces;
  for (std::string::size_type from = 0;;) {
    const std::string::size_type slash = text.find('/', from);
    if (slash == std::string::npos) {
      pieces.push_back(text.substr(from));
      break;
    }
    if (slash > from) pieces.push_back(text.substr(from, slash - from));
    from = slash + 1;
  }
  todo.insert(todo.end(), pieces.rbegin(), pieces.rend());
}

// A link's text, read from the link itself; Linux keeps at most 4095 bytes.
bool readLinkText(int link, std::string& text) {
  constexpr size_t longestText = size_t(1) << 16;
  std::vector<char> room(256);
  while (room.size() <= longestText) {
    const ssize_t n = readlinkat(link, "", room.data(), room.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < room.size()) {
      text.assign(room.data(), static_cast<size_t>(n));
      return true;
    }
    room.resize(room.size() * 2);
  }
  return false;
}

// Where /dev/stdout and /dev/fd/N lead: /proc/self/fd/N.
bool inProcessFileSystem(int folder) {
  struct statfs system {};
  return fstatfs(folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

fileDescriptor openPathOnly(int folder, const char* name, int more) {
  return fileDescriptor(openat(folder, name, O_PATH | O_NOFOLLOW | O_CLOEXEC | more));
}

// Moves the walk into a folder just opened.
bool enter(pathLanding& at, fileDescriptor folder) {
  at.folder = std::move(folder);
  return at.folder.valid() && fstat(at.folder.get(), &at.folderStatus) == 0 && S_ISDIR(at.folderStatus.st_mode);
}

}  // namespace

bool sharedStickyFolder(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool plantedByOthers(const struct stat& folder, const struct stat& entry) {
  return sharedStickyFolder(folder) && entry.st_uid != geteuid() && entry.st_uid != folder.st_uid;
}

pathLanding resolveForWriting(const std::string& path, bool followLast) {
  pathLanding at;
  std::vector<std::string> todo;
  pushComponents(path, todo);
  if (!enter(at, openPathOnly(AT_FDCWD, !path.empty() && path[0] == '/' ? "/" : ".", O_DIRECTORY)))
    return pathLanding();
  int links = 0;
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    const bool last = todo.empty();
    if (followLast && inProcessFileSystem(at.folder.get())) {
      // The kernel's own links (a process's descriptors, its working
      // folder) name open files that are no entries of any folder, so
      // their texts cannot be walked: in this file system the kernel
      // follows them, one component at a time, and the last is opened as
      // it resolves it. A folder it leads to elsewhere is walked as any.
      if (last) {
        at.kind = landingKind::kernelsOwn;
        at.name = name;
        return at;
      }
      if (!enter(at, fileDescriptor(openat(at.folder.get(), name.c_str(), O_PATH | O_CLOEXEC)))) return pathLanding();
      continue;
    }
    if (name.empty() || name == "." || name == "..") {
      // Writing needs a file's name: the path ends in a folder.
      if (last) return pathLanding();
      if (name == ".." && !enter(at, openPathOnly(at.folder.get(), "..", O_DIRECTORY))) return pathLanding();
      continue;
    }
    fileDescriptor entry = openPathOnly(at.folder.get(), name.c_str(), 0);
    if (!entry.valid()) {
      // Nothing there: a new file, when this is the last component.
      if (!last || errno != ENOENT) return pathLanding();
      at.kind = landingKind::entry;
      at.name = name;
      return at;
    }
    struct stat status {};
    if (fstat(entry.get(), &status) != 0) return pathLanding();
    if (S_ISLNK(status.st_mode) && (!last || followLast)) {
      std::string text;
      if (++links > linkChainLimit || plantedByOthers(at.folderStatus, status) || !readLinkText(entry.get(), text) ||
          text.empty())
        return pathLanding();
      pushComponents(text, todo);
      if (text[0] == '/' && !enter(at, openPathOnly(AT_FDCWD, "/", O_DIRECTORY))) return pathLanding();
      continue;
    }
    if (last) {
      at.kind = landingKind::entry;
      at.name = name;
      at.entry = std::move(entry);
      at.entryStatus = status;
      return at;
    }
    if (!enter(at, std::move(entry))) return pathLanding();
  }
  return pathLanding();
}
