/*
 * Tests mrcFile and mrcHeader by building MRC bytes by hand with mrcBytes and writing them to the
 * scratch folder through put. Each file is read back with mrcFile::read, and written output is
 * compared byte for byte with a hand-built expectation through text. Failures go through errorOf,
 * which captures standard error and checks it against the thrown baseException's message. Some
 * cases also capture standard output to check the axis-order note. pipeBuffer supplies a stream
 * that cannot seek, so read(stream) must gather its data without seeking.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "core/baseException.h"
#include "core/image2Stack.h"
#include "io/mrcFile.h"
#include "tests/support/scratchFolderTest.h"

namespace {

namespace fs = std::filesystem;

using bytes = std::vector<unsigned char>;

// Exact standard-output text that read prints for axis words such as (2,3,1), (3,1,2), (4,5,6) or
// (0,0,0). The swap (2,1,3) prints nothing. The refusal table shows the note comes out before a
// bad mode or out-of-range axis numbers are refused.
constexpr const char* rotatedNote =
    "Note: File not saved in Column-Row-Stack order and it will be converted to CRS order!\n";

// File bytes built by hand: a header as a fresh mrcFile would write it (sizes
// and mode given), followed by whatever data the test appends.
struct mrcBytes {
  // Starts as 1024 zero bytes, the header size, so anything appended begins at offset 1024, where
  // mrcFile reads data.
  bytes b = bytes(1024, 0);

  // Puts nx, ny and nz at 0, 4 and 8, and the mode at 12. Sets the axis words at 64, 68 and 72 to
  // 1, 2 and 3, puts "MAP " at 208, and sets bytes 212 and 213 as a default mrcHeader writes them;
  // newHeaderHasTheTableValues checks this layout.
  mrcBytes(int32_t nx, int32_t ny, int32_t nz, int32_t mode) {
    putInt(0, nx);
    putInt(4, ny);
    putInt(8, nz);
    putInt(12, mode);
    putInt(64, 1);
    putInt(68, 2);
    putInt(72, 3);
    std::memcpy(&b[208], "MAP ", 4);
    b[212] = 0x44;
    b[213] = 0x44;
  }
  // Copies in host byte order; at + 4 must not pass the end of b, since nothing checks it.
  void putInt(size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
  void putFloat(size_t at, float v) { std::memcpy(&b[at], &v, 4); }
  void append(const bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
  // Appends each value's four bytes in host order, the layout mrcFile writes for mode 2.
  void appendFloats(const std::vector<float>& values) {
    for (float v : values) {
      unsigned char w[4];
      std::memcpy(w, &v, 4);
      b.insert(b.end(), w, w + 4);
    }
  }
};

// Compares as a string so that every byte, zeros included, counts, and a mismatch is printed by
// EXPECT_EQ.
std::string text(const bytes& b) { return std::string(b.begin(), b.end()); }

// Reads the float stored at byte offset at; at + 4 must lie inside b.
float floatAt(const bytes& b, size_t at) {
  float v;
  std::memcpy(&v, &b[at], 4);
  return v;
}

// Makes a count × rows × cols stack and copies values in storage order, with columns varying
// fastest. values must not hold more than count*rows*cols floats. The cols become the header's nx:
// stackOf(2, 2, 3, ...) gives nx 3, ny 2, nz 2.
stackReal<float> stackOf(sizeInt count, sizeInt rows, sizeInt cols, const std::vector<float>& values) {
  stackReal<float> s(count, rows, cols);
  std::copy(values.begin(), values.end(), s.data.data.get());
  return s;
}

// Copies all data.size values of the stack in storage order, for whole-array comparisons.
std::vector<float> valuesOf(const stackReal<float>& s) {
  return std::vector<float>(s.data.data.get(), s.data.data.get() + s.data.size);
}

// Runs f, which must throw baseException; returns what reached standard error
// (the message and its line end) and checks it is the exception's message.
std::string errorOf(const std::function<void()>& f) {
  // Capture starts before f runs, so the message printed while throwing is caught.
  testing::internal::CaptureStderr();
  try {
    f();
  } catch (const baseException& e) {
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, e.message + "\n");
    return err;
  }
  // The capture is ended even when nothing was thrown, so the next capture can start. The empty
  // return also makes the caller's comparison fail.
  testing::internal::GetCapturedStderr();
  ADD_FAILURE() << "no baseException was thrown";
  return "";
}

// A stream buffer that cannot seek, as a pipe: streambuf's own seek functions fail.
class pipeBuffer : public std::streambuf {
public:
  // setg exposes the whole string as the get area. seekoff and seekpos are not overridden, so
  // streambuf's defaults make tellg and seekg fail. held owns the characters the get area points
  // into.
  explicit pipeBuffer(std::string content) : held(std::move(content)) {
    setg(&held[0], &held[0], &held[0] + held.size());
  }

private:
  std::string held;
};

class mrcTest : public scratchFolderTest {
protected:
  // Writes content in binary mode at the scratch path and returns that path. out.good() is checked
  // before out closes at the end of scope.
  std::string put(const std::string& file, const bytes& content) const {
    const std::string path = at(file);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    EXPECT_TRUE(out.good());
    return path;
  }

  // istreambuf_iterator takes every byte, whitespace and zeros included, until end of file.
  static bytes load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

// A 2×2×3 stack must give nx 3, ny 2, nz 2 and mode 2, followed by the twelve floats in stack
// order.
TEST_F(mrcTest, freshFileWritesTheNewHeaderAndTheFloats) {
  mrcFile file;
  file.setData(stackOf(2, 2, 3, {1, 2, 3, 4, 5, 6, -7, 8, 9.5f, 10, 11, 12}));
  const std::string path = at("fresh.mrcs");
  file.write(path);

  mrcBytes expected(3, 2, 2, 2);
  // dmin -7 and dmax 12 come straight from the values. dmean is built the way mrcFile computes it:
  // each v/12 is added in double and rounded to float at every step.
  float mean = 0;
  for (float v : {1.f, 2.f, 3.f, 4.f, 5.f, 6.f, -7.f, 8.f, 9.5f, 10.f, 11.f, 12.f})
    mean = static_cast<float>(double(mean) + double(v) / 12.0);
  expected.putFloat(76, -7);
  expected.putFloat(80, 12);
  expected.putFloat(84, mean);
  expected.appendFloats({1, 2, 3, 4, 5, 6, -7, 8, 9.5f, 10, 11, 12});
  EXPECT_EQ(text(load(path)), text(expected.b));

  // Reading back restores shape as [count, rows, cols] = [2, 2, 3] with the same values.
  mrcFile back;
  back.read(path);
  EXPECT_EQ(back.dataReal.shape[0], 2);
  EXPECT_EQ(back.dataReal.shape[1], 2);
  EXPECT_EQ(back.dataReal.shape[2], 3);
  EXPECT_EQ(valuesOf(back.dataReal), valuesOf(file.dataReal));
  EXPECT_TRUE(back.isReal);
}

// The mean of 1..4 is 2.5 exactly, so no running-mean rounding enters the expected header.
TEST_F(mrcTest, writeToStreamGivesTheSameBytesAsWriteToPath) {
  mrcFile file(stackOf(1, 2, 2, {1, 2, 3, 4}));
  std::ostringstream out(std::ios::binary);
  file.write(out);
  mrcBytes expected(2, 2, 1, 2);
  expected.putFloat(76, 1);
  expected.putFloat(80, 4);
  expected.putFloat(84, 2.5f);
  expected.appendFloats({1, 2, 3, 4});
  EXPECT_EQ(out.str(), text(expected.b));
}

TEST_F(mrcTest, headerBytesSurviveReadAndWrite) {
  // Every byte distinct from its neighbours, so a misplaced or missing word
  // shows. Mode and identifier must be valid for mrcFile to accept the file.
  bytes raw(1024);
  // Consecutive bytes differ by 7 modulo 251, and every value is below 251, so each fits a byte.
  for (size_t k = 0; k < raw.size(); ++k) raw[k] = static_cast<unsigned char>((k * 7 + 3) % 251);
  std::istringstream in(text(raw));
  mrcHeader h;
  EXPECT_TRUE(h.read(in));
  std::ostringstream out;
  // The second argument is written as the mode word at 12, not h.mode, which still holds the word
  // read (checked below). Hence expected differs from raw only there.
  h.write(out, 77);
  bytes expected = raw;
  const int32_t modeWord = 77;
  std::memcpy(&expected[12], &modeWord, 4);
  EXPECT_EQ(out.str(), text(expected));

  int32_t nversion;
  // nversion at 108 and exttyp at 104..107 are filled on reading as copies of those header bytes.
  std::memcpy(&nversion, &raw[108], 4);
  EXPECT_EQ(h.nversion, nversion);
  EXPECT_EQ(std::string(h.exttyp, 4), std::string(raw.begin() + 104, raw.begin() + 108));
  int32_t mode;
  std::memcpy(&mode, &raw[12], 4);
  EXPECT_EQ(h.mode, mode);

  // The mirrors are not written on their own: only extra reaches the file.
  h.nversion = 0;
  // Clearing exttyp too must leave the written bytes equal to expected.
  std::memset(h.exttyp, 0, 4);
  std::ostringstream again;
  h.write(again, 77);
  EXPECT_EQ(again.str(), text(expected));

  // A copied header keeps headerSize 1024 and writes the same bytes as the original.
  const mrcHeader copy(h);
  EXPECT_EQ(copy.headerSize, 1024);
  std::ostringstream copied;
  copy.write(copied, 77);
  EXPECT_EQ(copied.str(), text(expected));
}

TEST_F(mrcTest, newHeaderHasTheTableValues) {
  // A default header writes exactly the mrcBytes layout with zero sizes and mode 2.
  const mrcHeader h;
  std::ostringstream out;
  h.write(out);
  EXPECT_EQ(out.str(), text(mrcBytes(0, 0, 0, 2).b));
  EXPECT_EQ(h.headerSize, 1024);
  EXPECT_EQ(h.mode, 2);
}

// The data bytes are little-endian. Mode 0 is a signed byte (0x80 gives -128), and mode 1 a signed
// 16-bit word (00 80 gives -32768). Mode 6 is an unsigned 16-bit word, so the same bytes give
// 65535 and 32768. Mode 2 passes the float through.
TEST_F(mrcTest, integerModesBecomeFloatsOfTheSameValue) {
  struct conversion {
    const char* name;
    int32_t mode;
    bytes data;
    std::vector<float> values;
  };
  const float f = 1.5f;
  bytes floatBytes(4);
  std::memcpy(floatBytes.data(), &f, 4);
  const conversion cases[] = {
      {"mode0", 0, {0xFF, 0x7F, 0x80, 0x00}, {-1, 127, -128, 0}},
      {"mode1", 1, {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80, 0x01, 0x00}, {-1, 32767, -32768, 1}},
      {"mode6", 6, {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x80, 0x01, 0x00}, {65535, 32767, 32768, 1}},
      {"mode2", 2, floatBytes, {1.5f}},
  };
  for (const conversion& c : cases) {
    SCOPED_TRACE(c.name);
    // nx is the number of values and ny = nz = 1, so the data length is exactly values × the
    // mode's element size.
    mrcBytes file(static_cast<int32_t>(c.values.size()), 1, 1, c.mode);
    file.append(c.data);
    mrcFile m;
    m.read(put(std::string(c.name) + ".mrc", file.b));
    EXPECT_TRUE(m.isReal);
    EXPECT_EQ(valuesOf(m.dataReal), c.values);
  }
}

// Writing a mode 0 file gives mode 2 and recomputed statistics, while every other header word is
// kept. The bytes FE 02 7F 80 read as -2, 2, 127 and -128. The running mean is -0.5, then 0, then
// 31.75, then -0.25.
TEST_F(mrcTest, integerFileWrittenAgainIsModeTwoWithItsOtherWordsKept) {
  mrcBytes original(2, 2, 1, 0);
  original.putInt(88, 1);        // ispg
  original.putInt(92, 0);        // nsymbt
  original.putFloat(196, 3.5f);  // origin
  original.putFloat(216, 9.0f);  // rms, kept for real data
  original.putInt(220, 1);       // nlabl
  original.b[100] = 0xAB;        // inside extra
  std::memcpy(&original.b[224], "made by hand", 12);
  original.putFloat(76, 100);  // stale statistics, recomputed on writing
  original.append({0xFE, 0x02, 0x7F, 0x80});

  mrcFile m;
  m.read(put("mode0.mrc", original.b));
  // Reading leaves the mode word at 0 in memory; only writing turns it into 2.
  EXPECT_EQ(m.header.mode, 0);
  const std::string path = at("again.mrc");
  m.write(path);

  mrcBytes expected = original;
  // Drops the four data bytes; the expected data are appended below as floats.
  expected.b.resize(1024);
  expected.putInt(12, 2);
  expected.putFloat(76, -128);
  expected.putFloat(80, 127);
  expected.putFloat(84, -0.25f);
  expected.appendFloats({-2, 2, 127, -128});
  EXPECT_EQ(text(load(path)), text(expected.b));
}

TEST_F(mrcTest, dataStartAtByte1024WhateverNsymbtSays) {
  // nsymbt 8 does not move the data start. The first 2×2×1 = 4 floats after byte 1024 are read, so
  // 7 and 8 become values and 3 and 4 are left unread.
  mrcBytes file(2, 2, 1, 2);
  file.putInt(92, 8);
  file.appendFloats({7, 8, 1, 2, 3, 4});
  mrcFile m;
  m.read(put("extendedHeader.mrc", file.b));
  EXPECT_EQ(m.header.nsymbt, 8);
  EXPECT_EQ(valuesOf(m.dataReal), (std::vector<float>{7, 8, 1, 2}));
}

TEST_F(mrcTest, rotatedAxesPermuteTheTriplesAndPrintTheNote) {
  mrcBytes file(4, 6, 8, 2);
  // Axis words (2, 3, 1): a full rotation of 1, 2, 3, which prints the note and permutes the
  // header triples.
  file.putInt(64, 2);
  file.putInt(68, 3);
  file.putInt(72, 1);
  for (int k = 0; k < 3; ++k) {
    // Each triple gets distinct values per position (nxstart at 16, mx at 28, cella at 40, cellb
    // at 52, origin at 196), so any move shows.
    file.putInt(16 + 4 * k, 10 + k);
    file.putInt(28 + 4 * k, 20 + k);
    file.putFloat(40 + 4 * k, 30.0f + k);
    file.putFloat(52 + 4 * k, 40.0f + k);
    file.putFloat(196 + 4 * k, 50.0f + k);
  }
  // 192 = 4 × 6 × 8 values, each equal to its index, so any reordering of the data would show.
  std::vector<float> stored(192);
  for (size_t k = 0; k < stored.size(); ++k) stored[k] = static_cast<float>(k);
  file.appendFloats(stored);

  mrcFile m;
  testing::internal::CaptureStdout();
  m.read(put("rotatedAxes.mrc", file.b));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), rotatedNote);
  // Order (1, 2, 0): position k takes the value at order[k].
  EXPECT_EQ(m.dataReal.shape[0], 4);
  // shape is [nz, ny, nx] of the permuted header, 4 × 8 × 6, while the values stay in stored
  // order.
  EXPECT_EQ(m.dataReal.shape[1], 8);
  EXPECT_EQ(m.dataReal.shape[2], 6);
  EXPECT_EQ(valuesOf(m.dataReal), stored);
  // nx, ny and nz stored as 4, 6 and 8 become 6, 8 and 4, following order (1, 2, 0).
  EXPECT_EQ(m.header.nx, 6);
  EXPECT_EQ(m.header.ny, 8);
  EXPECT_EQ(m.header.nz, 4);
  EXPECT_EQ(m.header.nxstart, 11);
  EXPECT_EQ(m.header.nystart, 12);
  EXPECT_EQ(m.header.nzstart, 10);
  EXPECT_EQ(m.header.mx, 21);
  EXPECT_EQ(m.header.my, 22);
  EXPECT_EQ(m.header.mz, 20);
  EXPECT_EQ(m.header.cella[0], 31.0f);
  EXPECT_EQ(m.header.cella[1], 32.0f);
  EXPECT_EQ(m.header.cella[2], 30.0f);
  EXPECT_EQ(m.header.cellb[0], 41.0f);
  EXPECT_EQ(m.header.cellb[2], 40.0f);
  // Neither the axis numbers nor the origin move.
  EXPECT_EQ(m.header.mapc, 2);
  EXPECT_EQ(m.header.mapr, 3);
  EXPECT_EQ(m.header.maps, 1);
  EXPECT_EQ(m.header.origin[0], 50.0f);
  EXPECT_EQ(m.header.origin[2], 52.0f);
}

// Axis words (2, 1, 3) only swap two axes. The header is not permuted and no note is printed, so
// shape is [8, 6, 4] = [nz, ny, nx] as stored.
TEST_F(mrcTest, partlyChangedAxesAreReadAsStoredWithoutNote) {
  mrcBytes file(4, 6, 8, 2);
  file.putInt(64, 2);
  file.putInt(68, 1);
  file.putInt(72, 3);
  file.appendFloats(std::vector<float>(192, 1.0f));
  mrcFile m;
  testing::internal::CaptureStdout();
  m.read(put("swappedAxes.mrc", file.b));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(m.dataReal.shape[0], 8);
  EXPECT_EQ(m.dataReal.shape[1], 6);
  EXPECT_EQ(m.dataReal.shape[2], 4);
}

TEST_F(mrcTest, arrayArrangeTakesEachValueFromItsOrderPosition) {
  const mrcFile m;
  int32_t values[3] = {4, 6, 8};
  const int32_t order[3] = {1, 2, 0};
  // values[k] takes the old values[order[k]]: {4, 6, 8} with {1, 2, 0} gives {6, 8, 4}.
  m.arrayArrange(values, order, 3);
  EXPECT_EQ(values[0], 6);
  EXPECT_EQ(values[1], 8);
  EXPECT_EQ(values[2], 4);

  const int32_t outside[3] = {1, 3, 0};
  // Index 3 is outside length 3, so arrayArrange throws, and the check happens before any value
  // moves.
  EXPECT_EQ(errorOf([&] { m.arrayArrange(values, outside, 3); }), "Error: Index out of range!\n");
  EXPECT_EQ(values[0], 6);  // nothing moved
}

TEST_F(mrcTest, statisticsFollowTheFloatRunningMean) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct statistics {
    const char* name;
    std::vector<float> values;
    float dmin, dmax, dmean;
  };
  const statistics cases[] = {
      {"oneToFour", {1, 2, 3, 4}, 1, 4, 2.5f},
      // Each x/n is added in double and rounded to float at every step: a
      // double accumulator would give the value itself, float quotients
      // 1.0000001f and 14.999998f for the last two.
      {"tenOnes", std::vector<float>(10, 1.0f), 1, 1, 1.0000001f},
      {"elevenOnes", std::vector<float>(11, 1.0f), 1, 1, 0.99999988f},
      {"sevenFifteens", std::vector<float>(7, 15.0f), 15, 15, 15.000001f},
      {"empty", {}, inf, -inf, 0},
  };
  for (const statistics& c : cases) {
    SCOPED_TRACE(c.name);
    // A one-row stack of n columns. rms is set to 7 before update so that a recomputation would
    // show.
    mrcFile m(stackOf(1, 1, static_cast<sizeInt>(c.values.size()), c.values));
    m.header.rms = 7;
    m.update();
    EXPECT_EQ(m.header.dmin, c.dmin);
    EXPECT_EQ(m.header.dmax, c.dmax);
    EXPECT_EQ(m.header.dmean, c.dmean);
    EXPECT_EQ(m.header.rms, 7.0f);  // never computed for real data
  }

  // NaN is never the smallest or the largest value; the mean takes it in.
  mrcFile m(stackOf(1, 1, 3, {1, 2, nan}));
  // The stack constructor already computes the statistics, so no update call is needed here.
  EXPECT_EQ(m.header.dmin, 1.0f);
  EXPECT_EQ(m.header.dmax, 2.0f);
  EXPECT_TRUE(std::isnan(m.header.dmean));
}

TEST_F(mrcTest, complexDataAreWrittenAsFloatPairsWithMarkerStatistics) {
  stackComplex s(1, 2, 2);
  for (int k = 0; k < 4; ++k) {
    // Real part k + 0.5 and imaginary part -k, so the written pairs are (0.5, 0), (1.5, -1) and so
    // on.
    s.data.data[k][0] = k + 0.5;
    s.data.data[k][1] = -k;
  }
  const mrcFile m(s);
  EXPECT_FALSE(m.isReal);
  EXPECT_EQ(m.header.mode, 4);
  EXPECT_EQ(m.dataReal.shape[0], 0);
  mrcFile out = m;
  const std::string path = at("complex.mrc");
  out.write(path);

  mrcBytes expected(2, 2, 1, 4);
  // For complex data the statistics words hold the markers dmin -1, dmax -2, dmean -3 and rms -1
  // (at 216).
  expected.putFloat(76, -1);
  expected.putFloat(80, -2);
  expected.putFloat(84, -3);
  expected.putFloat(216, -1);
  expected.appendFloats({0.5f, 0, 1.5f, -1, 2.5f, -2, 3.5f, -3});
  const bytes written = load(path);
  // 4 complex values × 8 bytes each follow the 1024-byte header.
  EXPECT_EQ(written.size(), 1024u + 32u);
  EXPECT_EQ(text(written), text(expected.b));

  // Reading it back refuses the first value.
  mrcFile back;
  EXPECT_EQ(errorOf([&] { back.read(path); }), "Error: Complex value is not supported now!\n");
}

TEST_F(mrcTest, complexSetDataKeepsTheModeWordButWritesModeFour) {
  mrcFile m;
  m.setData(stackOf(1, 2, 2, {1, 2, 3, 4}));
  // Changing to complex clears dataReal, while the in-memory mode word stays 2; write still emits
  // mode 4.
  m.setData(stackComplex(1, 2, 2));
  EXPECT_FALSE(m.isReal);
  EXPECT_EQ(m.header.mode, 2);
  EXPECT_EQ(m.dataReal.shape[0], 0);
  EXPECT_EQ(m.dataReal.data.size, 0);
  std::ostringstream out;
  m.write(out);
  int32_t modeWord;
  std::memcpy(&modeWord, out.str().data() + 12, 4);
  EXPECT_EQ(modeWord, 4);
  EXPECT_EQ(out.str().size(), 1024u + 32u);

  // Back to real data: the complex stack is emptied.
  m.setData(stackOf(2, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(m.isReal);
  EXPECT_EQ(m.dataComplex.shape[0], 0);
  EXPECT_EQ(m.dataComplex.data.size, 0);
  EXPECT_EQ(m.header.nz, 2);
  EXPECT_EQ(m.header.dmax, 8.0f);
}

TEST_F(mrcTest, setDataReplacesSizesAndStatisticsAndKeepsOtherWords) {
  mrcFile m;
  m.header.ispg = 5;
  m.header.mode = 1;
  m.setData(stackOf(1, 2, 2, {1, 2, 3, 4}));
  // Sizes and statistics follow the second stack: eleven zeros and -6 give a mean of -6/12 = -0.5.
  // ispg and mode keep the values set before.
  m.setData(stackOf(2, 3, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -6}));
  EXPECT_EQ(m.header.nx, 2);
  EXPECT_EQ(m.header.ny, 3);
  EXPECT_EQ(m.header.nz, 2);
  EXPECT_EQ(m.header.dmin, -6.0f);
  EXPECT_EQ(m.header.dmax, 0.0f);
  EXPECT_EQ(m.header.dmean, -0.5f);
  EXPECT_EQ(m.header.ispg, 5);
  EXPECT_EQ(m.header.mode, 1);
}

// A stack handed over for writing is taken, not copied, and written exactly
// as a copied one.
TEST_F(mrcTest, setDataFromAMovedStackTakesItsValuesAndWritesTheSameBytes) {
  const stackReal<float> stack = stackOf(2, 2, 2, {1, 2, 3, 4, 5, 6, 7, -8});
  mrcFile copied;
  copied.setData(stack);
  std::ostringstream copiedBytes(std::ios::binary);
  copied.write(copiedBytes);

  stackReal<float> handedOver = stack;
  const float* values = handedOver.data.data.get();
  mrcFile moved;
  moved.setData(std::move(handedOver));
  // The same buffer address proves the moved stack's storage was taken without copying.
  EXPECT_EQ(moved.dataReal.data.data.get(), values);
  std::ostringstream movedBytes(std::ios::binary);
  moved.write(movedBytes);
  EXPECT_EQ(movedBytes.str(), copiedBytes.str());
}

TEST_F(mrcTest, imageConstructorsMakeOneImageStacks) {
  // Two rows and three columns give nx 3, ny 2, nz 1; index 5 is the last value.
  imageReal<float> image(2, 3);
  image.data.data[5] = 4;
  const mrcFile real(image);
  EXPECT_EQ(real.header.nx, 3);
  EXPECT_EQ(real.header.ny, 2);
  EXPECT_EQ(real.header.nz, 1);
  EXPECT_EQ(real.header.dmax, 4.0f);
  EXPECT_EQ(valuesOf(real.dataReal), (std::vector<float>{0, 0, 0, 0, 0, 4}));

  const sizeInt shape[2] = {2, 2};
  // A 2×2 complex image gives one image of 4 complex values.
  const mrcFile complex{imageComplex(shape)};
  EXPECT_FALSE(complex.isReal);
  EXPECT_EQ(complex.header.nz, 1);
  EXPECT_EQ(complex.dataComplex.data.size, 4);
}

TEST_F(mrcTest, stackWiderThanTheHeaderWordsIsRefused) {
  if (isSmallBuild) GTEST_SKIP() << "a 32-bit size always fits the header words";
  // wide is INT32_MAX + 1 columns with zero rows. No values are held, but nx cannot fit a 32-bit
  // header word, so setData refuses and leaves nx at 0.
  const sizeInt wide = static_cast<sizeInt>(int64_t(std::numeric_limits<int32_t>::max()) + (isSmallBuild ? 0 : 1));
  mrcFile m;
  EXPECT_EQ(errorOf([&] { m.setData(stackReal<float>(1, 0, wide)); }),
            "Error: Image stack is too large for an MRC file!\n");
  EXPECT_EQ(m.header.nx, 0);
}

TEST_F(mrcTest, emptyComplexFileReadsAsEmptyComplexStack) {
  // nz 0 in mode 4 means no values. The file reads as an empty complex stack instead of being
  // refused, and dmin holds the complex marker -1.
  mrcBytes file(2, 2, 0, 4);
  mrcFile m;
  m.read(put("emptyComplex.mrc", file.b));
  EXPECT_FALSE(m.isReal);
  EXPECT_EQ(m.dataComplex.shape[0], 0);
  EXPECT_EQ(m.dataComplex.shape[1], 2);
  EXPECT_EQ(m.dataComplex.data.size, 0);
  EXPECT_EQ(m.header.dmin, -1.0f);
}

TEST_F(mrcTest, damagedAndUnsupportedFilesAreRefused) {
  // The table also fixes the order of the checks. The identifier is checked before the mode, and
  // the mode before negative sizes. The note is printed before a mode refusal. A mode 3 or 4 file
  // with values is refused as complex before its missing data is noticed.
  const int32_t big = std::numeric_limits<int32_t>::max();
  struct refusal {
    const char* file;
    std::function<bytes()> content;
    std::string message;
    std::string note;
  };
  // Takes the mrcBytes by value and returns the changed copy.
  const auto withAxes = [](mrcBytes f, int32_t c, int32_t r, int32_t s) {
    f.putInt(64, c);
    f.putInt(68, r);
    f.putInt(72, s);
    return f;
  };
  const refusal cases[] = {
      {"emptyFile.mrc", [] { return bytes(); }, "Error: MAP identifier of file type is wrong!", ""},
      {"wrongIdentifier.mrc",
       [] {
         mrcBytes f(1, 1, 1, 2);
         std::memcpy(&f.b[208], "MAP\0", 4);
         f.appendFloats({1});
         return f.b;
       },
       "Error: MAP identifier of file type is wrong!", ""},
      {"wrongIdentifierAndMode.mrc",
       [] {
         mrcBytes f(1, 1, 1, 9);
         std::memcpy(&f.b[208], "PAM ", 4);
         return f.b;
       },
       "Error: MAP identifier of file type is wrong!", ""},
      {"mode5.mrc", [] { return mrcBytes(1, 1, 1, 5).b; }, "Error: MRC Mode value is invalid!", ""},
      {"mode7.mrc", [] { return mrcBytes(1, 1, 1, 7).b; }, "Error: MRC Mode value is invalid!", ""},
      {"modeNegative.mrc", [] { return mrcBytes(1, 1, 1, -1).b; }, "Error: MRC Mode value is invalid!", ""},
      {"negativeSizeAndMode5.mrc", [] { return mrcBytes(-1, 1, 1, 5).b; }, "Error: MRC Mode value is invalid!", ""},
      {"rotatedAxesAndMode5.mrc", [&] { return withAxes(mrcBytes(1, 1, 1, 5), 3, 1, 2).b; },
       "Error: MRC Mode value is invalid!", rotatedNote},
      {"mode4WithValues.mrc", [] { return mrcBytes(1, 1, 1, 4).b; }, "Error: Complex value is not supported now!", ""},
      {"mode3WithValues.mrc", [] { return mrcBytes(2, 2, 1, 3).b; }, "Error: Complex value is not supported now!", ""},
      {"negativeNx.mrc", [] { return mrcBytes(-1, 2, 2, 2).b; }, "Error: MRC file @ has a negative size!", ""},
      {"negativeNz.mrc", [] { return mrcBytes(2, 2, -5, 0).b; }, "Error: MRC file @ has a negative size!", ""},
      {"negativeSizeComplex.mrc", [] { return mrcBytes(2, -2, 2, 4).b; }, "Error: MRC file @ has a negative size!", ""},
      {"axisNumbersOutOfRange.mrc", [&] { return withAxes(mrcBytes(1, 1, 1, 2), 4, 5, 6).b; },
       "Error: MRC file @ has axis numbers out of range!", rotatedNote},
      {"axisNumbersZero.mrc", [&] { return withAxes(mrcBytes(1, 1, 1, 2), 0, 0, 0).b; },
       "Error: MRC file @ has axis numbers out of range!", rotatedNote},
      {"valueCountOverflows.mrc", [=] { return mrcBytes(big, big, big, 0).b; },
       "Error: MRC file @ holds more values than this build supports!", ""},
      {"byteCountOverflows.mrc", [=] { return mrcBytes(big, big, 1, 4).b; },
       "Error: MRC file @ holds more values than this build supports!", ""},
      {"imageTooLargeForSmallBuild.mrc", [] { return mrcBytes(65536, 32768, 0, 2).b; },
       isSmallBuild ? "Error: MRC file @ holds more values than this build supports!" : "", ""},
      {"valuesBeyondSmallBuild.mrc", [] { return mrcBytes(65536, 32768, 1, 0).b; },
       isSmallBuild ? "Error: MRC file @ holds more values than this build supports!"
                    : "Error: MRC file @ is truncated!",
       ""},
      {"headerTruncated.mrc",
       [] {
         bytes b = mrcBytes(0, 0, 0, 2).b;
         b.resize(500);
         return b;
       },
       "Error: MRC file @ is truncated!", ""},
      {"dataTruncated.mrc",
       [] {
         mrcBytes f(2, 2, 1, 2);
         f.appendFloats({1, 2, 3});
         return f.b;
       },
       "Error: MRC file @ is truncated!", ""},
      {"mode1DataTruncated.mrc",
       [] {
         mrcBytes f(3, 1, 1, 1);
         f.append({1, 0, 2, 0, 3});
         return f.b;
       },
       "Error: MRC file @ is truncated!", ""},
      // Announces 4 GB in either build: refused from the file length alone,
      // before any allocation.
      {"hugeSizesShortFile.mrc", [] { return mrcBytes(1000, 1000, 1000, 2).b; }, "Error: MRC file @ is truncated!", ""},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case gets its own file name, and that path replaces "@" in the expected message.
    const std::string path = put(c.file, c.content());
    mrcFile m;
    if (c.message.empty()) {
      m.read(path);  // a zero-value file: fine where the image size fits
      EXPECT_EQ(m.dataReal.data.size, 0);
      continue;
    }
    // The damage messages name the file read ("@" in the table).
    std::string expected = c.message;
    const std::string::size_type named = expected.find('@');
    if (named != std::string::npos) expected.replace(named, 1, path);
    testing::internal::CaptureStdout();
    EXPECT_EQ(errorOf([&] { m.read(path); }), expected + "\n");
    // Standard output must hold the note exactly when the table names it, and nothing otherwise.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.note);
  }
}

TEST_F(mrcTest, unopenablePathsAreReportedWithThePath) {
  const std::string missing = at("missing.mrc");
  mrcFile m;
  // A missing file is named in the read message. A write into a missing folder names that folder
  // as well.
  EXPECT_EQ(errorOf([&] { m.read(missing); }), "Error: Unable to read MRC file of " + missing + "!\n");

  const std::string noFolder = at("noFolder/out.mrc");
  EXPECT_EQ(errorOf([&] { m.write(noFolder); }),
            "Error: Unable to write MRC file of " + noFolder + "! The folder " + at("noFolder") + " does not exist.\n");
}

// A carriage return kept from a list would move the cursor over the message.
TEST_F(mrcTest, readAndWriteMessagesShowControlBytesOfThePathEscaped) {
  // The paths hold real control bytes. Messages show a carriage return as \r, a tab as \t and byte
  // 1 as \x01.
  const std::string here = at("");
  mrcFile m;
  EXPECT_EQ(errorOf([&] { m.read(at("missing.mrcs\r")); }),
            "Error: Unable to read MRC file of " + here + "missing.mrcs\\r!\n");
  bytes cut = mrcBytes(0, 0, 0, 2).b;
  cut.resize(500);
  const std::string truncated = put("cut\t\x01.mrc", cut);
  EXPECT_EQ(errorOf([&] { m.read(truncated); }), "Error: MRC file " + here + "cut\\t\\x01.mrc is truncated!\n");
  EXPECT_EQ(errorOf([&] { m.write(at("noFolder\r/out.mrcs")); }), "Error: Unable to write MRC file of " + here +
                                                                      "noFolder\\r/out.mrcs! The folder " + here +
                                                                      "noFolder\\r does not exist.\n");
}

TEST_F(mrcTest, failedWriteIsReportedNotPassedAsSuccess) {
  // /dev/full opens fine and refuses the bytes: small data fail on the final
  // flush at closing, large data already while writing.
  for (const sizeInt cols : {sizeInt(4), sizeInt(1) << 20}) {
    // 1 × 2 × 4 floats is 32 bytes, while 2 × 2^20 floats is 8 MiB. These sizes exercise the two
    // failure points the existing comment names.
    SCOPED_TRACE(cols);
    mrcFile m(stackReal<float>(1, 2, cols));
    EXPECT_EQ(errorOf([&] { m.write("/dev/full"); }),
              "Error: Unable to write MRC file of /dev/full! No space left on device.\n");
  }
}

TEST_F(mrcTest, streamThatCannotSeekIsReadBlockByBlock) {
  // More than one block of values, so the gathering loop runs more than once.
  const int32_t cols = 600000;
  // Mode 1 with 600000 values gives 1,200,000 data bytes. Each value is k % 30000 - 15000, so the
  // first is -15000 and the last is 14999.
  mrcBytes file(cols, 1, 1, 1);
  bytes data(2 * static_cast<size_t>(cols));
  for (int32_t k = 0; k < cols; ++k) {
    const int16_t v = static_cast<int16_t>(k % 30000 - 15000);
    std::memcpy(&data[2 * static_cast<size_t>(k)], &v, 2);
  }
  file.append(data);

  pipeBuffer whole(text(file.b));
  std::istream in(&whole);
  mrcFile m;
  m.read(in);
  ASSERT_EQ(m.dataReal.data.size, cols);
  EXPECT_EQ(m.dataReal.data.data[0], -15000.0f);
  EXPECT_EQ(m.dataReal.data.data[cols - 1], static_cast<float>((cols - 1) % 30000 - 15000));
  // Statistics are left as read by read(stream).
  EXPECT_EQ(m.header.dmax, 0.0f);

  // Removing the last byte leaves the final 16-bit value half present. A stream has no path, so
  // the message names no file.
  file.b.resize(file.b.size() - 1);
  pipeBuffer shortened(text(file.b));
  std::istream shortIn(&shortened);
  mrcFile n;
  EXPECT_EQ(errorOf([&] { n.read(shortIn); }), "Error: MRC file is truncated!\n");
  // A header announcing 4 GB from a pipe fails at the end of what arrives.
  pipeBuffer huge(text(mrcBytes(1000, 1000, 1000, 2).b));
  std::istream hugeIn(&huge);
  EXPECT_EQ(errorOf([&] { n.read(hugeIn); }), "Error: MRC file is truncated!\n");
}

TEST_F(mrcTest, readPathUpdatesStatisticsReadStreamDoesNot) {
  mrcBytes file(2, 1, 1, 2);
  // The stale words 50, 60 and 70 survive read(stream). read(path) recomputes them from -1 and 3:
  // min -1, max 3, mean -0.5 + 1.5 = 1.
  file.putFloat(76, 50);
  file.putFloat(80, 60);
  file.putFloat(84, 70);
  file.appendFloats({-1, 3});
  const std::string path = put("staleStatistics.mrc", file.b);

  mrcFile viaStream;
  std::ifstream in(path, std::ios::binary);
  viaStream.read(in);
  EXPECT_EQ(viaStream.header.dmin, 50.0f);
  EXPECT_EQ(viaStream.header.dmean, 70.0f);

  mrcFile viaPath;
  viaPath.read(path);
  EXPECT_EQ(viaPath.header.dmin, -1.0f);
  EXPECT_EQ(viaPath.header.dmax, 3.0f);
  EXPECT_EQ(viaPath.header.dmean, 1.0f);
}

TEST_F(mrcTest, shippedSampleReadsAndRoundTrips) {
  // QORV_DATA_DIR is a compile definition giving the folder that holds the sample files.
  const std::string sample = std::string(QORV_DATA_DIR) + "/sample.mrcs";
  mrcFile m;
  m.read(sample);
  ASSERT_EQ(m.dataReal.shape[0], 100);
  ASSERT_EQ(m.dataReal.shape[1], 64);
  ASSERT_EQ(m.dataReal.shape[2], 64);
  const bytes raw = load(sample);
  // 100 images × 64 × 64 floats × 4 bytes after the 1024-byte header.
  ASSERT_EQ(raw.size(), 1024u + 100u * 64u * 64u * 4u);
  EXPECT_EQ(m.dataReal.data.data[0], floatAt(raw, 1024));
  EXPECT_EQ(m.dataReal.data.data[100 * 64 * 64 - 1], floatAt(raw, raw.size() - 4));

  const std::string copy = at("copy.mrcs");
  m.write(copy);
  bytes written = load(copy);
  ASSERT_EQ(written.size(), raw.size());
  // Only the statistics words may differ from the original.
  for (size_t k = 76; k < 88; ++k) written[k] = raw[k];
  EXPECT_EQ(text(written), text(raw));

  mrcFile reference;
  // The reference file holds a single 64×64 image.
  reference.read(std::string(QORV_DATA_DIR) + "/sample_reference.mrc");
  EXPECT_EQ(reference.dataReal.shape[0], 1);
  EXPECT_EQ(reference.dataReal.shape[1], 64);
  EXPECT_EQ(reference.dataReal.shape[2], 64);
}

}  // namespace
