#include "io/pathResolution.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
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
  errno = ENAMETOOLONG;
  return false;
}

// Where /dev/stdout and /dev/fd/N lead: /proc/self/fd/N. Asked only of a
// folder that holds a link, so that a walk through ordinary folders (on a
// network file system, a round trip each) asks nothing more of them.
bool inProcessFileSystem(int folder) {
  struct statfs system {};
  return fstatfs(folder, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The walk so far: the folder reached, as opened and as a path.
class walk {
public:
  bool start(bool absolute) {
    text = absolute ? "/" : "";
    return enter(fileDescriptor(openat(AT_FDCWD, absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC)), text);
  }

  bool enter(fileDescriptor next, std::string nextText) {
    if (!next.valid()) return false;
    folder = std::move(next);
    text = std::move(nextText);
    statusKnown = false;
    return true;
  }

  // The folder's status, read once it is needed: by a rule on a link in it,
  // or by the plan of the last folder.
  const struct stat* status() {
    if (!statusKnown) statusKnown = fstat(folder.get(), &folderStatus) == 0;
    return statusKnown ? &folderStatus : nullptr;
  }

  pathLanding refused(writeCause cause, const std::string& entry, int error) const {
    pathLanding at;
    at.failure.cause = cause;
    at.failure.entry = entry;
    at.failure.folder = text;
    at.failure.error = error;
    return at;
  }

  // What the walk found at its last component.
  pathLanding landing(landingKind kind, const std::string& name) {
    const struct stat* known = status();
    if (known == nullptr) return refused(writeCause::unreachable, text, errno);
    pathLanding at;
    at.kind = kind;
    at.folderStatus = *known;
    at.folder = std::move(folder);
    at.folderText = text;
    at.entryText = joined(text, name);
    at.name = name;
    return at;
  }

  fileDescriptor folder;
  std::string text;

private:
  struct stat folderStatus {};
  bool statusKnown = false;
};

// Why opening a component failed.
writeCause openingCause(int error) {
  if (error == ENOENT) return writeCause::missingFolder;
  if (error == ENOTDIR) return writeCause::notAFolder;
  return writeCause::unreachable;
}

}  // namespace

bool sharedStickyFolder(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool plantedByOthers(const struct stat& folder, const struct stat& entry) {
  return sharedStickyFolder(folder) && entry.st_uid != geteuid() && entry.st_uid != folder.st_uid;
}

pathLanding resolveForWriting(const std::string& path, bool followLast) {
  walk at;
  std::vector<std::string> todo;
  pushComponents(path, todo);
  if (!at.start(!path.empty() && path[0] == '/')) return at.refused(writeCause::unreachable, at.text, errno);
  int links = 0;
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    const bool last = todo.empty();
    const std::string text = joined(at.text, name);
    if (name.empty() || name == "." || name == "..") {
      // Writing needs a file's name: the path ends in a folder.
      if (last) return at.refused(writeCause::isFolder, name.empty() ? at.text : text, EISDIR);
      if (name == ".." &&
          !at.enter(fileDescriptor(openat(at.folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC)), text))
        return at.refused(writeCause::unreachable, text, errno);
      continue;
    }
    if (!last) {
      // Opened as a folder, so that an automount here is mounted; a link
      // is no folder to this open, and is looked at below.
      if (at.enter(fileDescriptor(openat(at.folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC)),
                   text))
        continue;
      if (errno != ENOTDIR) return at.refused(openingCause(errno), text, errno);
    }
    fileDescriptor entry(openat(at.folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!entry.valid()) {
      // Nothing there: a new file, when this is the last component.
      if (last && errno == ENOENT) return at.landing(landingKind::entry, name);
      return at.refused(openingCause(errno), text, errno);
    }
    struct stat status {};
    if (fstat(entry.get(), &status) != 0) return at.refused(writeCause::unreachable, text, errno);
    if (S_ISLNK(status.st_mode) && (!last || followLast)) {
      if (followLast && inProcessFileSystem(at.folder.get())) {
        // The kernel's own links (a process's descriptors, its working
        // folder) name open files that are no entries of any folder, so
        // their texts cannot be walked: here the kernel follows them, and
        // the last is opened as it resolves it. A folder one leads to
        // elsewhere is walked as any.
        if (last) return at.landing(landingKind::kernelsOwn, name);
        if (!at.enter(fileDescriptor(openat(at.folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), text))
          return at.refused(openingCause(errno), text, errno);
        continue;
      }
      if (++links > linkChainLimit) return at.refused(writeCause::unreachable, text, ELOOP);
      const struct stat* folder = at.status();
      if (folder == nullptr) return at.refused(writeCause::unreachable, at.text, errno);
      if (plantedByOthers(*folder, status)) {
        pathLanding refusal = at.refused(writeCause::untrustedLink, text, 0);
        refusal.failure.owner = status.st_uid;
        return refusal;
      }
      std::string linkText;
      if (!readLinkText(entry.get(), linkText)) return at.refused(writeCause::unreachable, text, errno);
      if (linkText.empty()) return at.refused(writeCause::emptyLink, text, ENOENT);
      pushComponents(linkText, todo);
      if (linkText[0] == '/' && !at.enter(fileDescriptor(openat(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC)), "/"))
        return at.refused(writeCause::unreachable, "/", errno);
      continue;
    }
    if (!last) return at.refused(writeCause::notAFolder, text, ENOTDIR);
    pathLanding landing = at.landing(landingKind::entry, name);
    if (landing.kind == landingKind::entry) {
      landing.entry = std::move(entry);
      landing.entryStatus = status;
    }
    return landing;
  }
  // An empty path names nothing.
  return at.refused(writeCause::unreachable, path, ENOENT);
}
