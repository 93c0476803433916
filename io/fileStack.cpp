#include "io/fileStack.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/baseException.h"
#include "core/image2Stack.h"
#include "io/fileSystem.h"
#include "io/imageName.h"
#include "io/mrcFile.h"
#include "io/printablePath.h"
#include "io/split.h"
#include "io/wholeFile.h"

namespace {

constexpr const char* fileEnding = ".mrcs";

// The stack's files live in folders it owns: whatever stands at a file's path
// there (a planted link, a device node) is replaced, never written through.
// They are working files, so the disk is not waited for.
constexpr wholeFileOptions ownFile{linkHandling::replaceEntry, false};

// Names are redrawn while they are taken; a folder that refuses this many in a
// row is not going to free one.
constexpr int nameAttempts = 1000;

[[noreturn]] void refuseIndex() { throw baseException("Error: Index out of range!"); }

// pieceSet writes image i under the last component of files[i]: two listed
// files of one name would share one file, and the stack would hold the later
// image twice.
[[noreturn]] void refuseSameNames() {
  throw baseException("Error: Two source files of the file stack have the same name!");
}

[[noreturn]] void refuseFolders() { throw baseException("Error: Unable to create aux folder for file stacks!"); }

// File names are appended to the folder paths as they are: without the slash
// the stack's files would land beside the folder, over whatever is there.
void refuseUnslashedFolder(const std::string& path) {
  if (path.empty() || path.back() != '/')
    throw baseException("Error: Folder path " + printablePath(path) + " of the file stack does not end with \"/\"!");
}

// Removing the aux folder must not take the working folder with it: an aux
// folder that is the working folder or holds it is refused before anything
// is removed or made.
void refuseWorkingInsideAux(const std::string& dir, const std::string& auxDir) {
  if (folderWithin(dir, auxDir))
    throw baseException("Error: Working folder is inside the aux folder of the file stack!");
}

// The last component of a path, the last piece between its slashes; the empty
// text for a path without pieces, which then names the folder itself and can
// never be written as a file.
std::string lastComponent(const std::string& path) {
  const std::vector<std::string> pieces = split(path, '/');
  return pieces.empty() ? std::string() : pieces.back();
}

// The characters the platform's matching reads as a pattern; a backslash in
// front makes each of them stand for itself.
bool isPatternCharacter(char c) { return c == '*' || c == '?' || c == '[' || c == '\\'; }

// The text as a pattern that matches only itself.
std::string literalPattern(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (isPatternCharacter(c)) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The folder in which the matching starts: src as it is written and the text
// of the pattern before its first pattern character, up to the last slash
// ("." when there is none).
std::string sourceFolder(const std::string& src, const std::string& pattern) {
  const std::string fixed =
      src + std::string(pattern.begin(), std::find_if(pattern.begin(), pattern.end(), isPatternCharacter));
  const std::string::size_type slash = fixed.rfind('/');
  return slash == std::string::npos ? std::string(".") : fixed.substr(0, slash + 1);
}

// Removing dir and auxDir must not take the files to be copied with them, nor
// the folder they come from: checked before anything is removed.
void refuseSourceInside(const std::string& folder, const std::string& wanted, const std::string& dir,
                        const std::string& auxDir) {
  const auto inside = [&](const std::string& path) { return pathWithin(path, dir) || pathWithin(path, auxDir); };
  bool refused = inside(folder);
  std::vector<std::string> matches;
  if (!refused && matchingPaths(wanted, matches))
    for (const std::string& match : matches)
      if (inside(match)) refused = true;
  if (refused) throw baseException("Error: Source folder is inside the working or aux folder of the file stack!");
}

mrcFile oneImageFile(const imageReal<float>& image) {
  mrcFile file;
  file.setData(image2Stack(image));
  return file;
}

// A uniform number in [0, 1) from two outputs, the first the low part.
double uniformNumber(minimalStandard& generator) {
  constexpr double range = minimalStandard::outputCount;
  const double low = static_cast<double>(generator.next()) - 1.0;
  const double high = static_cast<double>(generator.next()) - 1.0;
  const double u = (low + high * range) / (range * range);
  return u < 1.0 ? u : std::nextafter(1.0, 0.0);
}

// A normal number by the polar method; the second of the pair is the one kept.
double normalNumber(minimalStandard& generator) {
  double x = 0.0;
  double y = 0.0;
  double s = 0.0;
  do {
    x = 2.0 * uniformNumber(generator) - 1.0;
    y = 2.0 * uniformNumber(generator) - 1.0;
    s = x * x + y * y;
  } while (s > 1.0 || s == 0.0);
  return y * std::sqrt(-2.0 * std::log(s) / s);
}

}  // namespace

std::string drawFileName(minimalStandard& generator) {
  // |y| <= sqrt(s), so the magnitude is at most sqrt(-2 ln s); the smallest s
  // the uniform numbers allow is above 1e-32, which bounds it by 12.2, and the
  // scaled value stays far inside the 32-bit range.
  const float number = static_cast<float>(normalNumber(generator));
  const int32_t scaled = static_cast<int32_t>(number * 10000000.0f);
  return zfill(std::to_string(std::abs(scaled)), 10);
}

fileStack::fileStack(const std::string& workingDir, const std::string& auxiliaryDir)
    : dir(workingDir), auxDir(auxiliaryDir) {
  refuseUnslashedFolder(dir);
  refuseUnslashedFolder(auxDir);
  refuseWorkingInsideAux(dir, auxDir);
  // A failed removal leaves the folder in place, so the creation reports it.
  if (pathExists(auxDir)) removeFolder(auxDir);
  if (!makeFolder(auxDir)) refuseFolders();
}

fileStack::fileStack(const std::string& src, const std::string& pattern, const std::string& workingDir,
                     const std::string& auxiliaryDir)
    : dir(workingDir), auxDir(auxiliaryDir) {
  refuseUnslashedFolder(dir);
  refuseUnslashedFolder(auxDir);
  refuseWorkingInsideAux(dir, auxDir);
  // The source folder is the one named, whatever characters its name holds;
  // only the pattern is matched.
  const std::string wanted = literalPattern(src) + pattern;
  refuseSourceInside(sourceFolder(src, pattern), wanted, dir, auxDir);
  if (pathExists(dir)) removeFolder(dir);
  if (pathExists(auxDir)) removeFolder(auxDir);
  const bool madeDir = makeFolder(dir);
  const bool madeAux = makeFolder(auxDir);
  if (!madeDir || !madeAux) refuseFolders();

  std::vector<std::string> matches;
  if (!matchingPaths(wanted, matches)) throw baseException("Error: Failed to load from folder!");
  if (matches.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) refuseIndex();
  for (const std::string& match : matches)
    if (!listedNames.insert(lastComponent(match)).second) refuseSameNames();

  for (const std::string& match : matches) {
    mrcFile file;
    file.read(match);
    if (files.empty()) {
      rows = file.header.ny;
      cols = file.header.nx;
    }
    const std::string copy = dir + lastComponent(match);
    file.write(copy, ownFile);
    files.push_back(copy);
  }
  count = static_cast<int32_t>(files.size());
}

imageReal<float> fileStack::pieceGet(int32_t i) const {
  if (i < 0 || static_cast<size_t>(i) >= files.size()) refuseIndex();
  mrcFile file;
  file.read(files[static_cast<size_t>(i)]);
  // A file without sections has no first image: the stack's range check says so.
  return file.dataReal.pieceGet(0);
}

float fileStack::get(int32_t i, int32_t r, int32_t c) const {
  const imageReal<float> image = pieceGet(i);
  if (r < 0 || c < 0 || r >= image.shape[0] || c >= image.shape[1]) refuseIndex();
  return image.data.data[static_cast<sizeInt>(r) * image.shape[1] + c];
}

void fileStack::append(const std::string& path) {
  if (count == std::numeric_limits<int32_t>::max()) refuseIndex();
  const std::string name = lastComponent(path);
  if (listedNames.count(name) != 0) refuseSameNames();
  if (count == 0) {
    mrcFile file;
    file.read(path);
    rows = file.header.ny;
    cols = file.header.nx;
  }
  listedNames.insert(name);
  ++count;
  files.push_back(path);
}

void fileStack::append(const imageReal<float>& image) { append(image, clockSeed()); }

void fileStack::append(const imageReal<float>& image, uint32_t seed) {
  if (count == std::numeric_limits<int32_t>::max()) refuseIndex();
  mrcFile file = oneImageFile(image);
  minimalStandard generator(seed);
  std::string name;
  for (int attempt = 1;; ++attempt) {
    name = drawFileName(generator) + fileEnding;
    const std::string path = auxDir + name;
    // The listed path must not name an existing entry either (a dangling
    // link too), nor share its name with a listed one: once the folders are
    // switched, or once pieceSet writes both into dir, one file would stand
    // for two images.
    if (listedNames.count(name) == 0 && !entryExists(dir + name)) {
      const newFileResult made = createNewFile(path);
      if (made == newFileResult::created) break;
      if (made == newFileResult::failed)
        throw baseException("Error: Unable to write MRC file of " + printablePath(path) + "!");
    }
    if (attempt >= nameAttempts)
      throw baseException("Error: No free file name for a new image of the file stack in " + printablePath(auxDir) +
                          ": " + std::to_string(nameAttempts) + " drawn names were all taken!");
  }
  // Written over the reservation; a failed write takes the reservation back,
  // so that no empty file is left under the name.
  const std::string path = auxDir + name;
  const writeOutcome outcome = writeWholeFile(path, ownFile, [&file](std::ostream& stream) { file.write(stream); });
  if (!outcome) {
    removeFile(path);
    throw baseException(unableToWrite("MRC", path, outcome.failure));
  }
  // The stack changes only once its new file is written.
  if (count == 0) {
    rows = static_cast<int32_t>(image.shape[0]);
    cols = static_cast<int32_t>(image.shape[1]);
  }
  listedNames.insert(name);
  ++count;
  files.push_back(dir + name);
}

void fileStack::pieceSet(int32_t i, const imageReal<float>& image) {
  if (i < 0 || static_cast<size_t>(i) >= files.size()) refuseIndex();
  mrcFile file = oneImageFile(image);
  std::string& listed = files[static_cast<size_t>(i)];
  const std::string path = dir + lastComponent(listed);
  file.write(path, ownFile);
  listed = path;
}
