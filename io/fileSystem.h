#pragma once

#include <string>
#include <vector>

// The few file-system operations of the folder-backed stack, made through the
// POSIX interface itself: no shell ever sees a path. Folder paths may end in
// "/", as the stack's folder prefixes do.

// True when a test of the path for existence succeeds (links followed).
bool pathExists(const std::string& path);

// True when anything stands at the path: a dangling link too.
bool entryExists(const std::string& path);

// Creates the folder with mode 0700; false when that fails.
bool makeFolder(const std::string& path);

// Removes the folder and everything in it. Symbolic links inside are removed
// as links, their targets are left alone, and nothing of another mount is
// touched: a mount point inside, of another file system or (where the kernel
// gives mount ids, from Linux 5.8 on) a bind mount of the same one, is left
// alone with everything below it, so the folders holding it stay. Nothing is
// removed when the path is not a folder itself (a file, or a link to a
// folder) or is one that cannot be removed (the root, a mount point, or a
// path ending in "." or ".."): emptying it first would lose its contents for
// nothing. False when anything could not be removed.
bool removeFolder(const std::string& path);

// Renames the folder; false when that fails.
bool renameFolder(const std::string& from, const std::string& to);

// The paths matching the pattern, in the platform's sorted order. Stops at the
// first folder that cannot be read; false then, and when nothing matches.
bool matchingPaths(const std::string& pattern, std::vector<std::string>& paths);

// What came of creating a file that must not exist yet.
enum class newFileResult { created, taken, failed };

// Creates the empty file only when no file of that path exists, in one step,
// so that an existing file is never replaced.
newFileResult createNewFile(const std::string& path);

// Removes the entry at the path when it is not a folder (a link goes as a
// link); false when that fails.
bool removeFile(const std::string& path);

// True when the path is the folder `folder` or lies inside it, both taken with
// their links resolved; false when either does not exist.
bool pathWithin(const std::string& path, const std::string& folder);

// True when the folder the path names is the folder `folder` or lies inside
// it, as folders on disk: links, "." and ".." resolved, and one folder
// reached through a bind mount of it is the same folder. A path that does
// not exist yet is taken as the folder it would name: its longest existing
// leading part resolved, the rest joined to it by name.
bool folderWithin(const std::string& path, const std::string& folder);
