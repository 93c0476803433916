#include "io/mrcFile.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <utility>

#include "core/shapeSize.h"
#include "core/valueBuffer.h"
#include "io/printablePath.h"

namespace {

// Values move between the stream and memory in blocks of this many bytes, so
// that a damaged size never asks for more memory than the file can fill.
constexpr int64_t mrcBlockBytes = int64_t(1) << 20;

// Bytes of one value in the file; 0 for a mode the system does not know.
int32_t mrcBytesPerValue(int32_t mode) {
  switch (mode) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 2:
      return 4;
    case 3:
      return 4;
    case 4:
      return 8;
    case 6:
      return 2;
    default:
      return 0;
  }
}

bool isComplexMode(int32_t mode) { return mode == 3 || mode == 4; }

// True when all three axis numbers differ from column, row, section order.
bool axesRotated(const mrcHeader& h) { return h.mapc != 1 && h.mapr != 2 && h.maps != 3; }

bool axisNumbersValid(const mrcHeader& h) {
  const auto valid = [](int32_t a) { return a >= 1 && a <= 3; };
  return valid(h.mapc) && valid(h.mapr) && valid(h.maps);
}

// The damage messages name the file when it has a path; a stream read by
// itself has none.
[[noreturn]] void refuseDamaged(const std::string& source, const char* problem) {
  throw baseException("Error: MRC file " + (source.empty() ? std::string() : printablePath(source) + " ") + problem +
                      "!");
}

[[noreturn]] void refuseTruncated(const std::string& source) { refuseDamaged(source, "is truncated"); }

// The checks on a header whose identifier and mode have been accepted, for the
// points a damaged file can get wrong: a short header, axis numbers that cannot
// index the size triples, negative sizes, and a value count or byte count too
// large to hold. Returns the number of data bytes the header announces.
int64_t checkMrcHeader(const mrcHeader& h, bool headerComplete, int32_t bytesPerValue, const std::string& source) {
  if (!headerComplete) refuseTruncated(source);
  if (axesRotated(h) && !axisNumbersValid(h)) refuseDamaged(source, "has axis numbers out of range");
  if (h.nx < 0 || h.ny < 0 || h.nz < 0) refuseDamaged(source, "has a negative size");
  // Every partial product of the sizes must fit too (the stack and image code
  // forms rows*cols and count*rows), hence the product of the non-zero sizes.
  const int64_t limit = std::numeric_limits<sizeInt>::max();
  int64_t product = 1;
  bool anyZero = false;
  for (const int32_t s : {h.nx, h.ny, h.nz}) {
    if (s == 0) {
      anyZero = true;
      continue;
    }
    if (product > limit / s) refuseDamaged(source, "holds more values than this build supports");
    product *= s;
  }
  const int64_t count = anyZero ? 0 : product;
  if (count > std::numeric_limits<int64_t>::max() / bytesPerValue)
    refuseDamaged(source, "holds more values than this build supports");
  return count * bytesPerValue;
}

// Bytes between the read position and the end, or -1 when the stream cannot
// seek (a pipe); the read position is left where it was.
int64_t bytesLeftIn(std::istream& stream) {
  std::streambuf* buffer = stream.rdbuf();
  if (buffer == nullptr) return -1;
  const std::streampos here = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
  if (here == std::streampos(-1)) return -1;
  const std::streampos end = buffer->pubseekoff(0, std::ios::end, std::ios::in);
  if (buffer->pubseekpos(here, std::ios::in) != here) return 0;
  if (end == std::streampos(-1)) return -1;
  return static_cast<int64_t>(end - here);
}

// dmin, dmax and dmean of real values taken one by one in index order. The
// mean is a float running sum of the double quotients x / n, rounded back to
// float at every step; this rounding is what files carry, keep it. The reader
// feeds each block while it is still in cache and update() feeds the whole
// array: both go through add(), so their results are the same bits.
class valueStatistics {
public:
  explicit valueStatistics(int64_t n) : count(static_cast<double>(n)) {}

  void add(float x) {
    if (x < low) low = x;
    if (x > high) high = x;
    mean = static_cast<float>(static_cast<double>(mean) + static_cast<double>(x) / count);
  }

  // Runs on a local copy: stores through `values` could otherwise alias the
  // fields and put a memory round trip into the running mean's chain.
  void add(const float* values, int64_t n) {
    valueStatistics local = *this;
    for (int64_t k = 0; k < n; ++k) local.add(values[k]);
    *this = local;
  }

  void store(mrcHeader& h) const {
    h.dmin = low;
    h.dmax = high;
    h.dmean = mean;
  }

private:
  double count;
  float low = std::numeric_limits<float>::infinity();
  float high = -std::numeric_limits<float>::infinity();
  float mean = 0.0f;
};

// Stores m file values of one integer element type as floats, feeding the
// statistics (when there are any) in the same pass.
template <typename E>
void convertValues(const unsigned char* from, float* to, int64_t m, valueStatistics* statistics) {
  const auto value = [from](int64_t k) {
    E v;
    std::memcpy(&v, from + k * int64_t(sizeof(E)), sizeof(E));
    return static_cast<float>(v);
  };
  if (statistics == nullptr) {
    for (int64_t k = 0; k < m; ++k) to[k] = value(k);
    return;
  }
  valueStatistics local = *statistics;  // see valueStatistics::add
  for (int64_t k = 0; k < m; ++k) {
    const float x = value(k);
    to[k] = x;
    local.add(x);
  }
  *statistics = local;
}

// Reads n values of the mode's element type and stores them as floats; the
// statistics, when given, see every value in order. `bytes` is the caller's
// scratch block for the modes that need converting. False when the stream
// runs out first.
bool readValues(std::istream& stream, int32_t mode, float* out, int64_t n, std::vector<unsigned char>& bytes,
                valueStatistics* statistics) {
  if (mode == 2) {
    // Floats go straight into place, a block at a time.
    const int64_t blockValues = mrcBlockBytes / int64_t(sizeof(float));
    for (int64_t done = 0; done < n;) {
      const int64_t m = std::min(n - done, blockValues);
      stream.read(reinterpret_cast<char*>(out + done), m * int64_t(sizeof(float)));
      if (stream.gcount() != m * int64_t(sizeof(float))) return false;
      if (statistics != nullptr) statistics->add(out + done, m);
      done += m;
    }
    return true;
  }
  const int64_t width = mrcBytesPerValue(mode);
  const int64_t blockValues = mrcBlockBytes / width;
  const size_t scratch = static_cast<size_t>(std::min(n, blockValues) * width);
  if (bytes.size() < scratch) bytes.resize(scratch);
  for (int64_t done = 0; done < n;) {
    const int64_t m = std::min(n - done, blockValues);
    stream.read(reinterpret_cast<char*>(bytes.data()), m * width);
    if (stream.gcount() != m * width) return false;
    if (mode == 0)
      convertValues<int8_t>(bytes.data(), out + done, m, statistics);
    else if (mode == 1)
      convertValues<int16_t>(bytes.data(), out + done, m, statistics);
    else
      convertValues<uint16_t>(bytes.data(), out + done, m, statistics);
    done += m;
  }
  return true;
}

// A stack of the shape with the constructor's capacity but no zero fill:
// the reader writes every value before anyone sees them.
stackReal<float> unfilledStack(const sizeInt* shape) {
  const sizeInt n = shapeValueCount(shape[0], shape[1], shape[2]);
  stackReal<float> s;
  const capacityInt capacity = arrayCapacityFor(n);
  s.data.data = allocateValues<float>(static_cast<int64_t>(capacity));
  s.data.capacity = capacity;
  s.data.size = n;
  s.shape[0] = shape[0];
  s.shape[1] = shape[1];
  s.shape[2] = shape[2];
  return s;
}

}  // namespace

mrcFile::mrcFile(const stackReal<float>& stack) : dataReal(stack) {
  setSizes(stack.shape[0], stack.shape[1], stack.shape[2]);
  update();
}

mrcFile::mrcFile(const imageReal<float>& image) : mrcFile(image2Stack(image)) {}

mrcFile::mrcFile(const stackComplex& stack) : dataComplex(stack), isReal(false) {
  header.mode = mrcModeComplexFloat;
  setSizes(stack.shape[0], stack.shape[1], stack.shape[2]);
  update();
}

mrcFile::mrcFile(const imageComplex& image) : mrcFile(image2Stack(image)) {}

// The header words are 32-bit; a stack dimension beyond them would be written
// as a wrapped size, giving a file whose header contradicts its data.
void mrcFile::setSizes(sizeInt count, sizeInt rows, sizeInt cols) {
  const int64_t limit = std::numeric_limits<int32_t>::max();
  if (static_cast<int64_t>(count) > limit || static_cast<int64_t>(rows) > limit || static_cast<int64_t>(cols) > limit)
    throw baseException("Error: Image stack is too large for an MRC file!");
  header.nx = static_cast<int32_t>(cols);
  header.ny = static_cast<int32_t>(rows);
  header.nz = static_cast<int32_t>(count);
}

void mrcFile::setData(const stackReal<float>& stack) {
  setSizes(stack.shape[0], stack.shape[1], stack.shape[2]);
  dataReal = stack;
  dataComplex = stackComplex();
  isReal = true;
  update();
}

void mrcFile::setData(stackReal<float>&& stack) {
  setSizes(stack.shape[0], stack.shape[1], stack.shape[2]);
  dataReal = std::move(stack);
  dataComplex = stackComplex();
  isReal = true;
  update();
}

void mrcFile::setData(const stackComplex& stack) {
  setSizes(stack.shape[0], stack.shape[1], stack.shape[2]);
  dataReal = stackReal<float>();
  dataComplex = stack;
  isReal = false;
  update();
}

void mrcFile::update() {
  if (!isReal) {
    // Markers, not statistics: nothing is computed from complex values.
    header.dmin = -1.0f;
    header.dmax = -2.0f;
    header.dmean = -3.0f;
    header.rms = -1.0f;
    return;
  }
  valueStatistics statistics(dataReal.data.size);
  statistics.add(dataReal.data.data.get(), dataReal.data.size);
  statistics.store(header);
}

namespace {

void readRealValues(mrcFile& file, std::istream& stream, int32_t mode, const sizeInt* shape, int64_t dataBytes,
                    valueStatistics* statistics, const std::string& source) {
  const int64_t count = dataBytes / mrcBytesPerValue(mode);
  const int64_t left = bytesLeftIn(stream);
  std::vector<unsigned char> bytes;
  if (statistics != nullptr) *statistics = valueStatistics(count);
  if (left >= 0) {
    // Known length: a short file is refused before anything is allocated.
    if (left < dataBytes) refuseTruncated(source);
    stackReal<float> values = unfilledStack(shape);
    if (!readValues(stream, mode, values.data.data.get(), count, bytes, statistics)) refuseTruncated(source);
    file.dataReal = std::move(values);
    return;
  }
  // A pipe cannot tell its length: gather block by block, so memory grows only
  // with the bytes that actually arrive.
  std::vector<float> gathered;
  const int64_t blockValues = mrcBlockBytes / mrcBytesPerValue(mode);
  for (int64_t done = 0; done < count;) {
    const int64_t m = std::min(count - done, blockValues);
    gathered.resize(static_cast<size_t>(done + m));
    if (!readValues(stream, mode, gathered.data() + done, m, bytes, statistics)) refuseTruncated(source);
    done += m;
  }
  stackReal<float> values = unfilledStack(shape);
  std::copy(gathered.begin(), gathered.end(), values.data.data.get());
  file.dataReal = std::move(values);
}

// The reading of mrcFile::read(stream). With statistics given, they are fed
// every real value read, in index order.
void readMrc(mrcFile& file, std::istream& stream, valueStatistics* statistics, const std::string& source) {
  mrcHeader& header = file.header;
  const bool headerComplete = header.read(stream);
  if (std::memcmp(header.map, "MAP ", sizeof header.map) != 0)
    throw baseException("Error: MAP identifier of file type is wrong!");

  if (axesRotated(header)) {
    std::cout << "Note: File not saved in Column-Row-Stack order and it will be converted to CRS order!" << std::endl;
    // Axis numbers outside 1..3 never index the triples; the header check
    // below refuses such a file once the mode has been tested.
    if (axisNumbersValid(header)) {
      const int32_t order[3] = {header.mapc - 1, header.mapr - 1, header.maps - 1};
      int32_t sizes[3] = {header.nx, header.ny, header.nz};
      int32_t starts[3] = {header.nxstart, header.nystart, header.nzstart};
      int32_t samples[3] = {header.mx, header.my, header.mz};
      file.arrayArrange(sizes, order, 3);
      file.arrayArrange(starts, order, 3);
      file.arrayArrange(samples, order, 3);
      file.arrayArrange(header.cella, order, 3);
      file.arrayArrange(header.cellb, order, 3);
      header.nx = sizes[0];
      header.ny = sizes[1];
      header.nz = sizes[2];
      header.nxstart = starts[0];
      header.nystart = starts[1];
      header.nzstart = starts[2];
      header.mx = samples[0];
      header.my = samples[1];
      header.mz = samples[2];
    }
  }

  const int32_t bytesPerValue = mrcBytesPerValue(header.mode);
  if (bytesPerValue == 0) throw baseException("Error: MRC Mode value is invalid!");
  const int64_t dataBytes = checkMrcHeader(header, headerComplete, bytesPerValue, source);
  const sizeInt shape[3] = {header.nz, header.ny, header.nx};

  if (isComplexMode(header.mode)) {
    file.isReal = false;
    if (dataBytes > 0) throw baseException("Error: Complex value is not supported now!");
    file.dataComplex = stackComplex(shape);
    return;
  }
  file.isReal = true;
  readRealValues(file, stream, header.mode, shape, dataBytes, statistics, source);
}

}  // namespace

void mrcFile::read(std::istream& stream) { readMrc(*this, stream, nullptr, std::string()); }

void mrcFile::read(const std::string& path) {
  std::ifstream file(path, std::ios::in | std::ios::binary);
  // A folder opens as a stream, but its first read fails: it is a file that
  // cannot be read, not one with a wrong identifier.
  if (file) file.peek();
  if (!file.is_open() || file.bad())
    throw baseException("Error: Unable to read MRC file of " + printablePath(path) + "!");
  file.clear();
  // The statistics are gathered while the values pass through the cache; they
  // are the bits update() would compute from the data afterwards.
  valueStatistics statistics(0);  // restarted with the value count once it is known
  readMrc(*this, file, &statistics, path);
  file.close();
  if (isReal)
    statistics.store(header);
  else
    update();
}

void mrcFile::write(std::ostream& stream) {
  update();
  header.write(stream, isReal ? mrcModeFloat : mrcModeComplexFloat);
  if (isReal) {
    // Floats go out as they lie in memory, in blocks.
    const char* from = reinterpret_cast<const char*>(dataReal.data.data.get());
    for (int64_t left = int64_t(dataReal.data.size) * int64_t(sizeof(float)); left > 0 && stream;) {
      const int64_t block = std::min(left, mrcBlockBytes);
      stream.write(from, block);
      from += block;
      left -= block;
    }
    return;
  }
  // Complex values go out as float pairs, real part first.
  const int64_t n = dataComplex.data.size;
  const int64_t blockValues = mrcBlockBytes / int64_t(2 * sizeof(float));
  std::vector<float> pairs(static_cast<size_t>(2 * std::min(n, blockValues)));
  for (int64_t done = 0; done < n && stream;) {
    const int64_t m = std::min(n - done, blockValues);
    for (int64_t k = 0; k < m; ++k) {
      pairs[static_cast<size_t>(2 * k)] = static_cast<float>(dataComplex.data.data[done + k][0]);
      pairs[static_cast<size_t>(2 * k + 1)] = static_cast<float>(dataComplex.data.data[done + k][1]);
    }
    stream.write(reinterpret_cast<const char*>(pairs.data()), m * int64_t(2 * sizeof(float)));
    done += m;
  }
}

void mrcFile::write(const std::string& path, const wholeFileOptions& options) {
  const writeOutcome outcome = writeWholeFile(path, options, [this](std::ostream& stream) { write(stream); });
  if (!outcome) throw baseException(unableToWrite("MRC", path, outcome.failure));
}
