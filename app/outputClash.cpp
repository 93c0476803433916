#include "app/outputClash.h"

#include <sys/stat.h>

#include "core/baseException.h"
#include "io/printablePath.h"
#include "io/wholeFile.h"

namespace {

bool identity(const std::string& path, struct stat& info) { return stat(path.c_str(), &info) == 0; }

// The folder part and the last name of a path, the folder "." when there is
// none; a path that ends in "/" has no last name.
void splitPath(const std::string& path, std::string& folder, std::string& name) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
    return;
  }
  folder = slash == 0 ? "/" : path.substr(0, slash);
  name = path.substr(slash + 1);
}

}  // namespace

bool sameFile(const std::string& pathA, const std::string& pathB) {
  if (pathA == pathB) return true;
  // Writing goes through links, and a dangling link names the file that
  // writing it would make: compare where each path really lands.
  const std::string a = writtenPath(pathA);
  const std::string b = writtenPath(pathB);
  if (a == b) return true;
  struct stat infoA {};
  struct stat infoB {};
  const bool existsA = identity(a, infoA);
  const bool existsB = identity(b, infoB);
  if (existsA && existsB) return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
  // A path that does not name a file yet names the one that writing it would
  // make: its last name in its folder.
  std::string folderA, nameA, folderB, nameB;
  splitPath(a, folderA, nameA);
  splitPath(b, folderB, nameB);
  if (nameA.empty() || nameA != nameB) return false;
  struct stat dirA {};
  struct stat dirB {};
  if (!identity(folderA, dirA) || !identity(folderB, dirB)) return folderA == folderB;
  return dirA.st_dev == dirB.st_dev && dirA.st_ino == dirB.st_ino;
}

void refuseClashingOutputs(const std::vector<runFile>& outputs, const std::vector<runFile>& inputs) {
  const std::string tail = "! Use -h to see commandline instructions.";
  for (size_t k = 0; k < outputs.size(); ++k) {
    const runFile& out = outputs[k];
    for (const runFile& in : inputs)
      if (sameFile(out.path, in.path))
        throw baseException("Error: The " + out.role + " " + printablePath(out.path) + " would replace the " + in.role +
                            " " + printablePath(in.path) + tail);
    for (size_t m = k + 1; m < outputs.size(); ++m)
      if (sameFile(out.path, outputs[m].path))
        throw baseException("Error: The " + out.role + " " + printablePath(out.path) + " and the " + outputs[m].role +
                            " " + printablePath(outputs[m].path) + " would be one file" + tail);
  }
}
