#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "core/baseException.h"
#include "core/imageComplex.h"
#include "core/imageReal.h"
#include "core/stackComplex.h"
#include "core/stackReal.h"
#include "io/mrcHeader.h"
#include "io/wholeFile.h"

// An MRC file in memory: its header and its data, held as a real stack
// (modes 0, 1, 2 and 6 are read into 32-bit floats) or a complex one. The
// stack that does not hold the data is empty. Real data are written as
// mode 2, complex data as mode 4; complex files are refused on reading.
class mrcFile {
public:
  mrcHeader header;
  stackReal<float> dataReal;
  stackComplex dataComplex;
  bool isReal = true;

  mrcFile() = default;
  explicit mrcFile(const stackReal<float>& stack);
  explicit mrcFile(const imageReal<float>& image);
  explicit mrcFile(const stackComplex& stack);
  explicit mrcFile(const imageComplex& image);

  // Replace the data, the sizes and the statistics; every other header word,
  // the mode included, stays as it was.
  void setData(const stackReal<float>& stack);
  // Takes the stack over instead of copying it: a stack that is only being
  // written need not be held twice.
  void setData(stackReal<float>&& stack);
  void setData(const stackComplex& stack);

  // Recomputes dmin, dmax and dmean from real data (a float running mean);
  // complex data get fixed marker values instead.
  void update();

  // Reads a whole file from the stream; the statistics are left as read.
  void read(std::istream& stream);
  // Opens, reads and closes the file, then updates the statistics. The
  // messages on a damaged file (short, negative sizes, too many values, axis
  // numbers) name the path.
  void read(const std::string& path);

  // Writes header and data. A stream that fails stops the writing and keeps
  // its failed state for the caller to test.
  void write(std::ostream& stream);
  // Writes the file whole or not at all (see writeWholeFile): a failure at
  // any step is an error and leaves the path as it was. The default suits the
  // files a user names: links followed, the file synced to the disk.
  void write(const std::string& path, const wholeFileOptions& options = wholeFileOptions());

  // Permutes n values in place: position k receives the value that stood at
  // position order[k]. An order entry outside 0..n-1 is refused before
  // anything moves.
  template <typename T>
  void arrayArrange(T* values, const int32_t* order, int32_t n) const {
    for (int32_t k = 0; k < n; ++k)
      if (order[k] < 0 || order[k] >= n) throw baseException("Error: Index out of range!");
    const std::vector<T> before(values, values + n);
    for (int32_t k = 0; k < n; ++k) values[k] = before[static_cast<size_t>(order[k])];
  }

private:
  void setSizes(sizeInt count, sizeInt rows, sizeInt cols);
};
