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

bool removeContents(int folderFd, dev_t device);

// Removes the entry `name` of the open folder parentFd, with everything in it
// when it is a folder. Every step goes through the folder descriptors and
// never follows a link, so a link swapped in while the removal runs cannot
// lead it outside.
bool removeEntry(int parentFd, const char* name, dev_t device) {
  struct stat entry {};
  if (fstatat(parentFd, name, &entry, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISDIR(entry.st_mode)) return unlinkat(parentFd, name, 0) == 0;
  if (entry.st_dev != device) return false;
  const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || opened.st_dev != device) {
    close(fd);
    return false;
  }
  if (!removeContents(fd, device)) return false;
  return unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

// Removes everything inside the open folder; takes over the descriptor.
bool removeContents(int folderFd, dev_t device) {
  DIR* folder = fdopendir(folderFd);
  if (folder == nullptr) {
    close(folderFd);
    return false;
  }
  bool removed = true;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(folder);
    if (entry == nullptr) {
      removed = errno == 0;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (!removeEntry(dirfd(folder), entry->d_name, device)) {
      removed = false;
      break;
    }
  }
  closedir(folder);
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
  struct stat opened {};
  if (fstat(fd, &opened) != 0) {
    close(fd);
    return false;
  }
  if (!removeContents(fd, opened.st_dev)) return false;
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
  if (out == "/" || in == out) return true;
  return in.compare(0, out.size() + 1, out + "/") == 0;
}
