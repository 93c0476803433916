#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/imageReal.h"
#include "core/minimalStandard.h"

// An image stack kept one image per MRC file, so that only the image at hand
// is in memory. Image i is the first image of the file files[i]. The working
// folder `dir` holds the current generation; images appended as images are
// written into the auxiliary folder `auxDir` but listed under the same name in
// `dir`, the path they get once the caller renames `auxDir` to `dir` between
// generations. Folders are path prefixes joined to file names as they are, so
// they end in "/": both constructors refuse one that does not (the empty text
// too), dir first, before anything is removed or made, and then an auxDir
// that is dir or holds it, as folders on disk (see folderWithin), whose
// removal would take dir along. Destroying a stack leaves its folders and
// files on disk.
class fileStack {
public:
  // Read it freely; it changes only through the members below, which keep
  // the last components of its paths in step with it.
  std::vector<std::string> files;
  std::string dir;
  std::string auxDir;
  int32_t count = 0;
  int32_t rows = 0;
  int32_t cols = 0;

  // An empty stack: an existing auxDir is removed with everything in it and
  // made again, empty, with mode 0700; dir is neither made nor changed.
  fileStack(const std::string& workingDir, const std::string& auxiliaryDir);

  // A stack of copies of the MRC files matching src + pattern (the platform's
  // pattern matching, in its sorted order), made in dir under the last
  // component of each source path after dir and auxDir have been removed and
  // made again, empty. src is taken as it is written, pattern characters and
  // all, and needs no slash of its own; only pattern is matched. The source
  // folder (src and the pattern up to the last slash before its first pattern
  // character) and the matches may not lie inside dir or auxDir: that is
  // refused before anything is removed.
  fileStack(const std::string& src, const std::string& pattern, const std::string& workingDir,
            const std::string& auxiliaryDir);

  // The first image of files[i], with the rows and columns of that file.
  imageReal<float> pieceGet(int32_t i) const;

  // The value at row r, column c of pieceGet(i).
  float get(int32_t i, int32_t r, int32_t c) const;

  // Lists an existing MRC file as the next image; it is read only to take the
  // stack's shape when it is the first image. A path whose last component is
  // that of a listed file is refused, and the stack stays as it was: pieceSet
  // would write both images into one file.
  void append(const std::string& path);

  // Writes the image as a one-image file named by ten digits and ".mrcs" into
  // auxDir and lists it under dir. The name is drawn from the generator seeded
  // by the clock; the seed may be given instead, so the names can be
  // reproduced. A drawn name that is already taken in either folder (by any
  // entry, a dangling link too), or is the last component of a listed file,
  // is never reused: the generator draws again, a thousand times at most. A
  // failed write leaves no file under the name and the stack as it was.
  void append(const imageReal<float>& image);
  void append(const imageReal<float>& image, uint32_t seed);

  // Writes the image into dir under the last component of files[i] and lists
  // that path as image i; a file of another folder that files[i] named stays.
  // Whatever stands at the path in dir, a link too, is replaced by the new
  // file: the files of the stack's folders are never written through.
  void pieceSet(int32_t i, const imageReal<float>& image);

private:
  // The last components of files, so that a name is checked against them in
  // one look-up however long the stack is.
  std::unordered_set<std::string> listedNames;
};

// Exposed for tests and other callers.

// One file name, without its ending, from the generator's next outputs: a
// normal number by the polar method, scaled by 10^7 in float, truncated, its
// magnitude in decimal digits with "0" put in front up to ten characters.
std::string drawFileName(minimalStandard& generator);
