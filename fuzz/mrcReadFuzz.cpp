// Feeds arbitrary bytes to the MRC reader as a whole file, once through a
// seekable stream (as a file on disk) and once through a stream that cannot
// seek (as a pipe), which takes the reader's other path for the data. Both
// must agree; a file that reads must survive a write and a second read
// unchanged, bit for bit.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "core/baseException.h"
#include "fuzz/fuzzSupport.h"
#include "io/mrcFile.h"

namespace {

// Hands out the bytes in small odd-sized pieces and refuses every seek.
class pipeBuffer : public std::streambuf {
public:
  pipeBuffer(const char* bytes, size_t size) : next(bytes), end(bytes + size) {}

protected:
  int_type underflow() override {
    if (next == end) return traits_type::eof();
    const size_t piece = std::min<size_t>(7, static_cast<size_t>(end - next));
    char* begin = const_cast<char*>(next);
    setg(begin, begin, begin + piece);
    next += piece;
    return traits_type::to_int_type(*begin);
  }

private:
  const char* next;
  const char* end;
};

struct outcome {
  bool ok = false;
  std::string error;
  mrcFile file;
};

template <typename Stream>
void readInto(Stream& stream, outcome& result) {
  try {
    result.file.read(stream);
    result.ok = true;
  } catch (const baseException& e) {
    result.error = e.message;
  }
}

bool sameData(const mrcFile& a, const mrcFile& b) {
  if (a.isReal != b.isReal) return false;
  if (!a.isReal) return a.dataComplex.data.size == b.dataComplex.data.size;
  for (int k = 0; k < 3; ++k)
    if (a.dataReal.shape[k] != b.dataReal.shape[k]) return false;
  if (a.dataReal.data.size != b.dataReal.data.size) return false;
  const size_t bytes = static_cast<size_t>(a.dataReal.data.size) * sizeof(float);
  return bytes == 0 || std::memcmp(a.dataReal.data.data.get(), b.dataReal.data.data.get(), bytes) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silenceStreams();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  outcome seekable;
  std::istringstream file(bytes, std::ios::in | std::ios::binary);
  readInto(file, seekable);

  outcome piped;
  pipeBuffer buffer(bytes.data(), bytes.size());
  std::istream pipe(&buffer);
  readInto(pipe, piped);

  fuzzCheck(seekable.ok == piped.ok, "file and pipe reads disagree on success");
  fuzzCheck(seekable.error == piped.error, "file and pipe reads give different errors");
  if (!seekable.ok) return 0;
  fuzzCheck(sameData(seekable.file, piped.file), "file and pipe reads give different data");

  mrcFile& read = seekable.file;
  if (!read.isReal) {
    fuzzCheck(read.dataComplex.data.size == 0, "a complex file with values was accepted");
    return 0;
  }
  const sizeInt* shape = read.dataReal.shape;
  fuzzCheck(shape[0] >= 0 && shape[1] >= 0 && shape[2] >= 0, "negative shape accepted");
  fuzzCheck(int64_t(read.dataReal.data.size) == int64_t(shape[0]) * shape[1] * shape[2],
            "value count differs from the shape");
  read.update();

  // A file in column-row-section order reads back as written; a rotated one
  // would be permuted a second time, so it is not round-tripped.
  const mrcHeader& h = read.header;
  if (h.mapc != 1 && h.mapr != 2 && h.maps != 3) return 0;
  std::ostringstream written(std::ios::out | std::ios::binary);
  read.write(written);
  fuzzCheck(static_cast<bool>(written), "writing to memory failed");
  outcome again;
  std::istringstream writtenFile(written.str(), std::ios::in | std::ios::binary);
  readInto(writtenFile, again);
  fuzzCheck(again.ok, "a file written from a read file does not read");
  fuzzCheck(sameData(read, again.file), "write and read again changed the data");
  return 0;
}
