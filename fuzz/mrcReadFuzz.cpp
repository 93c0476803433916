// Feeds arbitrary bytes to the MRC reader as a whole file: through a seekable
// stream, through a stream that cannot seek (as a pipe), which takes the
// reader's other path for the data, and as a file on disk read by path, which
// also sets the statistics. All three must agree, the statistics must be the
// ones update() computes from the data, and a file that reads must survive a
// write and a second read unchanged, bit for bit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/baseException.h"
#include "fuzz/fuzzSupport.h"
#include "io/mrcFile.h"

namespace {

// Hands out the bytes in small odd-sized chunks and refuses every seek.
class pipeBuffer : public std::streambuf {
public:
  pipeBuffer(const char* bytes, size_t size) : next(bytes), end(bytes + size) {}

protected:
  int_type underflow() override {
    if (next == end) return traits_type::eof();
    const size_t chunk = std::min<size_t>(7, static_cast<size_t>(end - next));
    char* begin = const_cast<char*>(next);
    setg(begin, begin, begin + chunk);
    next += chunk;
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

template <typename Source>
void readInto(Source& source, outcome& result) {
  try {
    result.file.read(source);
    result.ok = true;
  } catch (const baseException& e) {
    result.error = e.message;
  }
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The file that read(path) is given; rewritten for every input, so it lives
// in a memory file system when there is one.
std::string& diskPath() {
  static std::string path;
  return path;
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
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string pattern = std::string(base) + "/mrcReadFuzzXXXXXX";
  const int fd = mkstemp(&pattern[0]);
  if (fd < 0) {
    std::fprintf(stderr, "cannot make the file of the MRC fuzzer\n");
    std::abort();
  }
  close(fd);
  diskPath() = pattern;
  std::atexit([]() { std::remove(diskPath().c_str()); });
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

  outcome onDisk;
  {
    std::ofstream out(diskPath(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  readInto(diskPath(), onDisk);

  fuzzCheck(seekable.ok == piped.ok && seekable.ok == onDisk.ok, "the reads disagree on success");
  // A read by path names the file in its damage messages; the streams have
  // no name to give.
  std::string diskError = onDisk.error;
  const std::string named = "MRC file " + diskPath() + " ";
  const std::string::size_type at = diskError.find(named);
  if (at != std::string::npos) diskError.replace(at, named.size(), "MRC file ");
  fuzzCheck(seekable.error == piped.error && seekable.error == diskError, "the reads give different errors");
  if (!seekable.ok) return 0;
  fuzzCheck(sameData(seekable.file, piped.file), "file and pipe reads give different data");
  fuzzCheck(sameData(seekable.file, onDisk.file), "stream and path reads give different data");
  if (onDisk.file.isReal) {
    mrcFile recomputed = onDisk.file;
    recomputed.update();
    const mrcHeader& a = onDisk.file.header;
    const mrcHeader& b = recomputed.header;
    fuzzCheck(sameBits(a.dmin, b.dmin) && sameBits(a.dmax, b.dmax) && sameBits(a.dmean, b.dmean),
              "the statistics of a read differ from those of update()");
  }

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
