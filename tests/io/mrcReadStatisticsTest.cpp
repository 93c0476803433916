// read(path) gathers the statistics while the values stream in; these tests
// hold it to the bits update() computes from the finished data, on data that
// span several read blocks and hold NaN, infinities, signed zeros and
// subnormals, through both the known-length and the pipe paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "io/mrcFile.h"
#include "tests/support/scratchFolderTest.h"
#include "tests/support/thrownMessage.h"

namespace {

namespace fs = std::filesystem;

using bytes = std::vector<unsigned char>;

uint32_t bitsOf(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// A header for nx x 1 x 1 values of the mode, with statistics words that no
// computation gives (so that a path that forgot them shows).
bytes headerFor(int32_t nx, int32_t mode) {
  mrcHeader h;
  h.nx = nx;
  h.ny = 1;
  h.nz = 1;
  h.dmin = 123.0f;
  h.dmax = 456.0f;
  h.dmean = 789.0f;
  std::ostringstream out;
  h.write(out, mode);
  const std::string s = out.str();
  return bytes(s.begin(), s.end());
}

// n values of the mode's element type from random bits; mode 2 also gets the
// special floats at fixed places, including the very first value.
bytes randomData(int32_t mode, int32_t n, uint32_t seed) {
  const size_t width = mode == 0 ? 1 : mode == 2 ? 4 : 2;
  bytes b(width * static_cast<size_t>(n));
  std::mt19937 random(seed);
  for (unsigned char& c : b) c = static_cast<unsigned char>(random());
  if (mode == 2) {
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              -0.0f,
                              0.0f,
                              std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::max()};
    for (size_t s = 0; s < std::size(specials); ++s)
      std::memcpy(&b[4 * (s * (static_cast<size_t>(n) / std::size(specials)))], &specials[s], 4);
  }
  return b;
}

// Floats spread over a few binades, as real images hold: the running mean
// then rounds at nearly every step, and stays finite.
bytes plainFloats(int32_t n, uint32_t seed) {
  bytes b(4 * static_cast<size_t>(n));
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-300.0f, 1000.0f);
  for (int32_t k = 0; k < n; ++k) {
    const float v = value(random);
    std::memcpy(&b[4 * static_cast<size_t>(k)], &v, 4);
  }
  return b;
}

class mrcReadStatisticsTest : public scratchFolderTest {
protected:
  std::string put(const std::string& name, const bytes& header, const bytes& data) const {
    const std::string path = (folder / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    EXPECT_TRUE(out.good());
    return path;
  }

  // The old way: read the stream, then compute the statistics from the data.
  static mrcFile readThenUpdate(const std::string& path) {
    mrcFile m;
    std::ifstream in(path, std::ios::binary);
    m.read(in);
    m.update();
    return m;
  }

  static void expectSameFile(const mrcFile& got, const mrcFile& want) {
    EXPECT_EQ(bitsOf(got.header.dmin), bitsOf(want.header.dmin));
    EXPECT_EQ(bitsOf(got.header.dmax), bitsOf(want.header.dmax));
    EXPECT_EQ(bitsOf(got.header.dmean), bitsOf(want.header.dmean));
    ASSERT_EQ(got.dataReal.data.size, want.dataReal.data.size);
    EXPECT_EQ(got.dataReal.data.capacity, want.dataReal.data.capacity);
    EXPECT_EQ(std::memcmp(got.dataReal.data.data.get(), want.dataReal.data.data.get(),
                          sizeof(float) * static_cast<size_t>(want.dataReal.data.size)),
              0);
  }
};

TEST_F(mrcReadStatisticsTest, readPathGivesTheBitsOfUpdateInEveryMode) {
  struct modeCase {
    const char* name;
    int32_t mode;
    bool plain;
  };
  // 1.2 million values: more than one read block in every mode.
  const int32_t n = 1200000;
  const modeCase cases[] = {
      {"mode0", 0, false},           {"mode1", 1, false},     {"mode6", 6, false},
      {"mode2RandomBits", 2, false}, {"mode2Plain", 2, true},
  };
  for (const modeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bytes data = c.plain ? plainFloats(n, 7) : randomData(c.mode, n, 11);
    const std::string path = put(std::string(c.name) + ".mrc", headerFor(n, c.mode), data);
    mrcFile fused;
    fused.read(path);
    const mrcFile separate = readThenUpdate(path);
    expectSameFile(fused, separate);
    // The statistics were computed, not left as read.
    EXPECT_NE(fused.header.dmin, 123.0f);
    if (c.plain) {
      EXPECT_FALSE(std::isnan(fused.header.dmean));
      EXPECT_GE(fused.header.dmin, -300.0f);
      EXPECT_LT(fused.header.dmax, 1000.0f);
    }
  }
}

TEST_F(mrcReadStatisticsTest, smallAndEmptyFilesKeepTheContainerCapacities) {
  struct sizeCase {
    int32_t n;
    capacityInt capacity;
  };
  const sizeCase cases[] = {{0, 100}, {3, 100}, {100, 100}, {150, 150}};
  for (const sizeCase& c : cases) {
    SCOPED_TRACE(c.n);
    const std::string path = put("small" + std::to_string(c.n) + ".mrc", headerFor(c.n, 2), plainFloats(c.n, 3));
    mrcFile m;
    m.read(path);
    EXPECT_EQ(m.dataReal.data.size, c.n);
    EXPECT_EQ(m.dataReal.data.capacity, c.capacity);
    expectSameFile(m, readThenUpdate(path));
  }
  // No values at all: the statistics of an empty array.
  mrcFile empty;
  empty.read((folder / "small0.mrc").string());
  EXPECT_EQ(empty.header.dmin, std::numeric_limits<float>::infinity());
  EXPECT_EQ(empty.header.dmax, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(bitsOf(empty.header.dmean), bitsOf(0.0f));
}

TEST_F(mrcReadStatisticsTest, rereadingIntoAFilledObjectGivesTheSameResult) {
  const int32_t n = 300000;
  const std::string first = put("first.mrc", headerFor(n, 2), plainFloats(n, 1));
  const std::string second = put("second.mrc", headerFor(n, 1), randomData(1, n, 2));
  mrcFile m;
  m.read(first);
  m.read(second);  // same size: the values land in the buffer already held
  expectSameFile(m, readThenUpdate(second));
}

TEST_F(mrcReadStatisticsTest, truncatedFileLeavesTheStatisticsAsRead) {
  const int32_t n = 400000;
  bytes data = plainFloats(n, 5);
  data.resize(data.size() - 2);
  const std::string path = put("short.mrc", headerFor(n, 2), data);
  mrcFile m;
  EXPECT_EQ(thrownMessage([&] { m.read(path); }), "Error: MRC file " + path + " is truncated!\n");
  EXPECT_EQ(m.header.dmin, 123.0f);
  EXPECT_EQ(m.header.dmax, 456.0f);
  EXPECT_EQ(m.header.dmean, 789.0f);
}

// A named pipe cannot seek, so read(path) takes the gathering path; its
// statistics must still be those of the whole data.
TEST_F(mrcReadStatisticsTest, namedPipeGivesTheBitsOfUpdate) {
  const int32_t n = 700000;
  const bytes header = headerFor(n, 1);
  const bytes data = randomData(1, n, 9);
  const std::string regular = put("regular.mrc", header, data);
  const std::string pipe = (folder / "pipe.mrc").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::thread writer([&] {
    std::ofstream out(pipe, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  });
  mrcFile m;
  m.read(pipe);
  writer.join();
  expectSameFile(m, readThenUpdate(regular));
}

}  // namespace
