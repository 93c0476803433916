// Feeds arbitrary text to the XMD list reader as the list file. A private
// folder, the working folder of the run, holds three tiny MRC stacks that a
// list may name (a.mrcs, b.mrcs, c.mrc; b has another image size). Every pixel
// value tells its file, image and position, so an image that the reader
// returns can be checked to be one whole stored image.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/baseException.h"
#include "fuzz/fuzzSupport.h"
#include "io/mrcFile.h"
#include "io/xmd.h"

namespace {

struct storedStack {
  const char* name;
  int32_t fileId;
  sizeInt count, rows, cols;
};

constexpr storedStack storedStacks[] = {{"a.mrcs", 1, 3, 4, 4}, {"b.mrcs", 2, 1, 6, 6}, {"c.mrc", 3, 2, 4, 4}};

// File id, image number and pixel index in one exactly representable float.
float pixelValue(int32_t fileId, sizeInt image, sizeInt pixel) {
  return static_cast<float>(fileId * 10000 + image * 100 + pixel);
}

void writeStoredStacks() {
  for (const storedStack& s : storedStacks) {
    stackReal<float> stack(s.count, s.rows, s.cols);
    for (sizeInt i = 0; i < s.count; ++i)
      for (sizeInt p = 0; p < s.rows * s.cols; ++p)
        stack.data.data[i * s.rows * s.cols + p] = pixelValue(s.fileId, i, p);
    mrcFile file;
    file.setData(stack);
    file.write(std::string(s.name));
  }
}

// True when the image at `first` is image i of one stored stack, whole.
bool isStoredImage(const float* first, sizeInt rows, sizeInt cols) {
  for (const storedStack& s : storedStacks) {
    if (s.rows != rows || s.cols != cols) continue;
    const int64_t value = static_cast<int64_t>(first[0]);
    if (value / 10000 != s.fileId) continue;
    const sizeInt image = static_cast<sizeInt>((value % 10000) / 100);
    if (image >= s.count) return false;
    for (sizeInt p = 0; p < rows * cols; ++p)
      if (first[p] != pixelValue(s.fileId, image, p)) return false;
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silenceStreams();
  // The list is rewritten for every input: a memory file system keeps that
  // from dominating the run time.
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  static std::string folder = std::string(base) + "/xmdReadFuzzXXXXXX";
  if (mkdtemp(&folder[0]) == nullptr || chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "cannot make the working folder of the XMD fuzzer\n");
    std::abort();
  }
  std::atexit([]() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  writeStoredStacks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream list("list.xmd", std::ios::binary | std::ios::trunc);
    list.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<std::string> names = {"earlier entry"};
  stackReal<float> stack;
  try {
    stack = readXMD("list.xmd", names);
  } catch (const baseException&) {
    return 0;
  }
  fuzzCheck(!names.empty() && names.front() == "earlier entry", "an earlier name was lost");
  const sizeInt count = stack.shape[0];
  fuzzCheck(count >= 0 && static_cast<size_t>(count) == names.size() - 1, "one name per image");
  const sizeInt imageValues = stack.shape[1] * stack.shape[2];
  fuzzCheck(int64_t(stack.data.size) == int64_t(count) * imageValues, "value count differs from the shape");
  for (sizeInt i = 0; i < count; ++i)
    fuzzCheck(isStoredImage(stack.data.data.get() + i * imageValues, stack.shape[1], stack.shape[2]),
              "an image is not one whole stored image");
  return 0;
}
