#include "app/outputClash.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/baseException.h"
#include "io/printablePath.h"

namespace {

// Where a path lands: the file that stands there, or the name in its folder
// of the file that writing it would make.
struct landingPlace {
  enum { unknown, file, newName } kind = unknown;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;
};

landingPlace fileAt(const struct stat& status) {
  landingPlace place;
  place.kind = landingPlace::file;
  place.device = status.st_dev;
  place.inode = status.st_ino;
  return place;
}

// Taken as the writer takes it, so that the check and the write can never
// disagree on where a path lands; a path the writer would refuse (an input
// read through a link it would not follow) is taken as the kernel opens it.
landingPlace placeOf(const pathLanding& at, const std::string& path) {
  struct stat status {};
  if (at.kind == landingKind::entry && at.exists()) return fileAt(at.entryStatus);
  if (at.kind == landingKind::entry) {
    landingPlace place;
    place.kind = landingPlace::newName;
    place.device = at.folderStatus.st_dev;
    place.inode = at.folderStatus.st_ino;
    place.name = at.name;
    return place;
  }
  if (at.kind == landingKind::kernelsOwn && fstatat(at.folder.get(), at.name.c_str(), &status, 0) == 0)
    return fileAt(status);
  if (at.kind == landingKind::refused && stat(path.c_str(), &status) == 0) return fileAt(status);
  return landingPlace();
}

landingPlace placeOf(const std::string& path) { return placeOf(resolveForWriting(path, true), path); }

bool samePlace(const std::string& pathA, const landingPlace& a, const std::string& pathB, const landingPlace& b) {
  if (pathA == pathB) return true;
  return a.kind != landingPlace::unknown && a.kind == b.kind && a.device == b.device && a.inode == b.inode &&
         a.name == b.name;
}

}  // namespace

std::vector<runOutput> resolveOutputs(const std::vector<runFile>& files) {
  std::vector<runOutput> outputs;
  for (const runFile& file : files) outputs.push_back({file, resolveForWriting(file.path, true)});
  return outputs;
}

bool sameFile(const std::string& pathA, const std::string& pathB) {
  if (pathA == pathB) return true;
  return samePlace(pathA, placeOf(pathA), pathB, placeOf(pathB));
}

void refuseClashingOutputs(const std::vector<runOutput>& outputs, const std::vector<runFile>& inputs) {
  std::vector<landingPlace> outPlaces;
  for (const runOutput& out : outputs) outPlaces.push_back(placeOf(out.landing, out.file.path));
  std::vector<landingPlace> inPlaces;
  for (const runFile& in : inputs) inPlaces.push_back(placeOf(in.path));
  const std::string tail = "! Use -h to see commandline instructions.";
  for (size_t k = 0; k < outputs.size(); ++k) {
    const runFile& out = outputs[k].file;
    for (size_t i = 0; i < inputs.size(); ++i)
      if (samePlace(out.path, outPlaces[k], inputs[i].path, inPlaces[i]))
        throw baseException("Error: The " + out.role + " " + printablePath(out.path) + " would replace the " +
                            inputs[i].role + " " + printablePath(inputs[i].path) + tail);
    for (size_t m = k + 1; m < outputs.size(); ++m)
      if (samePlace(out.path, outPlaces[k], outputs[m].file.path, outPlaces[m]))
        throw baseException("Error: The " + out.role + " " + printablePath(out.path) + " and the " +
                            outputs[m].file.role + " " + printablePath(outputs[m].file.path) + " would be one file" +
                            tail);
  }
}
