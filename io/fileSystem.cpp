#include "io/fileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "io/entryFacts.h"

namespace {

// The path without its trailing slashes; the root stays "/".
std::string withoutTrailingSlashes(const std::string& path) {
  std::string::size_type end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  return path.substr(0, end);
}

// The path with its links resolved, or the empty text when it does not exist.
std::string resolvedPath(const std::string& path) {
  const std::unique_ptr<char, void (*)(void*)> resolved(realpath(path.c_str(), nullptr), std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

// The folder above a resolved path; the root stays "/".
std::string parentOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The folder the path names, links, "." and ".." resolved, also when it does
// not exist yet: the longest leading part that exists is resolved and the
// rest is joined to it by name. The empty text when not even the current
// folder can be resolved.
std::string folderOnDisk(const std::string& path) {
  std::string head = withoutTrailingSlashes(path);
  std::vector<std::string> rest;  // last component first
  std::string folder;
  for (;;) {
    folder = resolvedPath(head.empty() ? "." : head);
    if (!folder.empty()) break;
    if (head.empty() || head == "/") return std::string();
    const std::string::size_type slash = head.rfind('/');
    if (slash == std::string::npos) {
      rest.push_back(head);
      head.clear();
    } else {
      rest.push_back(head.substr(slash + 1));
      head = withoutTrailingSlashes(head.substr(0, slash == 0 ? 1 : slash));
    }
  }
  for (auto component = rest.rbegin(); component != rest.rend(); ++component) {
    if (component->empty() || *component == ".") continue;
    if (*component == "..")
      folder = parentOf(folder);
    else
      folder += (folder == "/" ? "" : "/") + *component;
  }
  return folder;
}

// True when the resolved path `in` is the resolved folder `out` or lies
// inside it, compared by their text.
bool sameOrInside(const std::string& in, const std::string& out) {
  return out == "/" || in == out || in.compare(0, out.size() + 1, out + "/") == 0;
}

// Whether the two are reached through one mount: by their mount ids where
// the kernel gives them, else by their devices.
bool sameMount(const entryFacts& a, const entryFacts& b) {
  return a.mountKnown && b.mountKnown ? a.mount == b.mount : a.device == b.device;
}

// An entry of the folder being removed that may go with it. Another mount
// is a mount point, left alone with everything below it. A folder of another
// device is kept out too: without mount ids that alone tells a mount point,
// and it keeps out a file system's own subvolumes. Files are not compared by
// device: an overlay file system gives a file that of the layer it lies on.
bool removable(const entryFacts& entry, const entryFacts& folder) {
  if (entry.mountKnown && folder.mountKnown && entry.mount != folder.mount) return false;
  return !S_ISDIR(entry.mode) || entry.device == folder.device;
}

bool removeContents(int folderFd, const entryFacts& folder);

// Removes the entry `name` of the open folder parentFd, with everything in it
// when it is a folder. Every step goes through the folder descriptors and
// never follows a link, so a link swapped in while the removal runs cannot
// lead it outside. An entry that may not go with the folder makes the
// removal fail.
bool removeEntry(int parentFd, const char* name, const entryFacts& folder) {
  entryFacts entry;
  if (!readEntryFacts(parentFd, name, AT_SYMLINK_NOFOLLOW, entry) || !removable(entry, folder)) return false;
  if (!S_ISDIR(entry.mode)) return unlinkat(parentFd, name, 0) == 0;
  const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // Checked again on the folder opened: a mount made in between stays too.
  entryFacts opened;
  if (!readEntryFacts(fd, "", AT_EMPTY_PATH, opened) || !removable(opened, folder)) {
    close(fd);
    return false;
  }
  if (!removeContents(fd, folder)) return false;
  return unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

// Removes everything inside the open folder; takes over the descriptor.
bool removeContents(int folderFd, const entryFacts& folder) {
  DIR* opened = fdopendir(folderFd);
  if (opened == nullptr) {
    close(folderFd);
    return false;
  }
  bool removed = true;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(opened);
    if (entry == nullptr) {
      removed = errno == 0;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (!removeEntry(dirfd(opened), entry->d_name, folder)) {
      removed = false;
      break;
    }
  }
  closedir(opened);
  return removed;
}

}  // namespace

bool pathExists(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0;
}

bool entryExists(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

bool makeFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }

bool removeFolder(const std::string& path) {
  const std::string folder = withoutTrailingSlashes(path);
  if (folder.empty()) return false;
  const std::string::size_type slash = folder.rfind('/');
  const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (last == "." || last == "..") return false;
  struct stat status {};
  if (lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  if (resolvedPath(folder) == "/") return false;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // A folder that is a mount point itself cannot be removed: emptying it
  // would only lose what is mounted there.
  entryFacts opened;
  entryFacts parent;
  if (!readEntryFacts(fd, "", AT_EMPTY_PATH, opened) || !readEntryFacts(fd, "..", 0, parent) ||
      !sameMount(opened, parent)) {
    close(fd);
    return false;
  }
  if (!removeContents(fd, opened)) return false;
  return rmdir(folder.c_str()) == 0;
}

bool renameFolder(const std::string& from, const std::string& to) {
  return std::rename(withoutTrailingSlashes(from).c_str(), withoutTrailingSlashes(to).c_str()) == 0;
}

bool matchingPaths(const std::string& pattern, std::vector<std::string>& paths) {
  glob_t matches{};
  const int result = glob(pattern.c_str(), GLOB_ERR, nullptr, &matches);
  if (result == 0)
    for (size_t k = 0; k < matches.gl_pathc; ++k) paths.emplace_back(matches.gl_pathv[k]);
  globfree(&matches);
  return result == 0;
}

newFileResult createNewFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? newFileResult::taken : newFileResult::failed;
  return close(fd) == 0 ? newFileResult::created : newFileResult::failed;
}

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool pathWithin(const std::string& path, const std::string& folder) {
  const std::string in = resolvedPath(path);
  const std::string out = resolvedPath(folder);
  if (in.empty() || out.empty()) return false;
  return sameOrInside(in, out);
}

bool folderWithin(const std::string& path, const std::string& folder) {
  const std::string in = folderOnDisk(path);
  const std::string out = folderOnDisk(folder);
  if (in.empty() || out.empty()) return false;
  if (sameOrInside(in, out)) return true;
  // One folder can be reached by two paths through a bind mount of it: the
  // folders on the way up are compared with it by device and inode.
  struct stat outer {};
  if (stat(out.c_str(), &outer) != 0) return false;
  for (std::string at = in;; at = parentOf(at)) {
    struct stat status {};
    if (stat(at.c_str(), &status) == 0 && status.st_dev == outer.st_dev && status.st_ino == outer.st_ino) return true;
    if (at == "/") return false;
  }
}
