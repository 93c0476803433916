#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "align/centerImage.h"
#include "align/folderReference.h"
#include "align/phi.h"
#include "align/reference.h"
#include "core/image2Stack.h"
#include "io/fileStack.h"
#include "io/mrcFile.h"
#include "tests/align/alignTestImages.h"
#include "tests/align/recordingMethods.h"
#include "tests/support/scratchFolderTest.h"
#include "tests/support/thrownMessage.h"

namespace {

namespace fs = std::filesystem;

constexpr sizeInt side = 16;

// Distinct, off-centre images: the blobs moved by a few pixels and lifted by
// an image-dependent level, so centring and averaging both change them.
imageReal<float> particle(int k) {
  imageReal<float> image = circularShift(blobImage(side, side), k % 3 + 1, -(k % 4) - 1);
  for (sizeInt v = 0; v < image.data.size; ++v) image.data.data[v] += 0.125f * static_cast<float>(k);
  return image;
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A rotation and a shift, so that swapping the two images of a pair, or
// skipping the alignment of the moving one, changes the average.
const phi stubAnswer{90.0, 1.0, -2.0};

// One pairing: image `moving` was aligned to image `fixed`. Ids 0 .. count - 1
// are the inputs; every average gets the next id, in the order of the calls.
struct pairing {
  int fixed;
  int moving;
  bool centred;
};

struct referenceCase {
  int count;
  std::vector<pairing> calls;
  int result;
};

// Written out by hand from the generation rule: n images make floor(n / 2)
// averages, an odd last image is left out, and the pairs that start at
// images 0, 10, 20, ... of a generation are centred.
const std::vector<referenceCase> referenceCases = {
    {1, {}, 0},
    {2, {{0, 1, true}}, 2},
    // Generations 3, 1: image 2 has no part.
    {3, {{0, 1, true}}, 3},
    // Generations 5, 2, 1: image 4 is left out.
    {5, {{0, 1, true}, {2, 3, false}, {5, 6, true}}, 7},
    // Generations 12, 6, 3, 1: the pair at image 10 is centred, 2 to 8 are not.
    {12,
     {{0, 1, true},
      {2, 3, false},
      {4, 5, false},
      {6, 7, false},
      {8, 9, false},
      {10, 11, true},
      {12, 13, true},
      {14, 15, false},
      {16, 17, false},
      {18, 19, true}},
     21},
};

class folderReferenceTest : public scratchFolderTest {
protected:
  std::string workDir() const { return at("work") + "/"; }
  std::string auxDir() const { return at("aux") + "/"; }

  // A stack of copies of count particle files in the working folder.
  fileStack particleStack(int count) const {
    fs::create_directories(folder / "in");
    for (int k = 0; k < count; ++k) {
      std::string name = std::to_string(k);
      name = std::string(3 - name.size(), '0') + name + ".mrc";
      mrcFile(particle(k)).write(at("in/" + name));
    }
    return fileStack(at("in") + "/", "*.mrc", workDir(), auxDir());
  }
};

TEST_F(folderReferenceTest, generationsPairCentreAndLeaveOutTheOddImage) {
  for (const referenceCase& rc : referenceCases) {
    SCOPED_TRACE("count " + std::to_string(rc.count));
    fs::remove_all(folder / "in");
    const fileStack stack = particleStack(rc.count);
    // Left in the aux folder, it shows whether the one-image case touches it.
    std::ofstream(at("aux/marker.txt")) << "marker";
    resetRecorder({stubAnswer});

    const imageReal<float> result = reference(stack, plainStub);

    std::vector<imageReal<float>> images;
    for (int k = 0; k < rc.count; ++k) images.push_back(particle(k));
    const auto& calls = recorder().calls;
    ASSERT_EQ(calls.size(), rc.calls.size());
    for (size_t c = 0; c < rc.calls.size(); ++c) {
      SCOPED_TRACE("call " + std::to_string(c));
      const pairing& pc = rc.calls[c];
      EXPECT_TRUE(sameImage(calls[c].fixed, images[pc.fixed]));
      EXPECT_TRUE(sameImage(calls[c].moving, images[pc.moving]));
      imageReal<float> average = (images[pc.fixed] + applyPhi(images[pc.moving], stubAnswer)) * 0.5f;
      if (pc.centred) average = centerImage(average);
      images.push_back(average);
    }
    EXPECT_TRUE(sameImage(result, images[rc.result]));

    if (rc.count == 1) {
      EXPECT_EQ(entries(folder / "work"), std::vector<std::string>{"000.mrc"});
      EXPECT_EQ(entries(folder / "aux"), std::vector<std::string>{"marker.txt"});
    } else {
      // The last generation's one file, drawn name and all, and an empty aux.
      const std::vector<std::string> left = entries(folder / "work");
      ASSERT_EQ(left.size(), 1u);
      EXPECT_TRUE(std::regex_match(left[0], std::regex("[0-9]{10}\\.mrcs"))) << left[0];
      mrcFile last;
      last.read(at("work/" + left[0]));
      EXPECT_TRUE(sameImage(last.dataReal.pieceGet(0), result));
      EXPECT_TRUE(entries(folder / "aux").empty());
    }
    // The sources the copies came from stay.
    EXPECT_EQ(entries(folder / "in").size(), static_cast<size_t>(rc.count));
  }
}

// The in-memory twin carries an odd last image up a level instead; with an
// even count at every level the two agree.
TEST_F(folderReferenceTest, agreesWithTheInMemoryFormWhenNoImageIsLeftOut) {
  std::vector<imageReal<float>> images;
  for (int k = 0; k < 4; ++k) images.push_back(particle(k));
  resetRecorder({stubAnswer});
  const imageReal<float> inMemory = reference(image2Stack(images.data(), 4), plainStub);
  EXPECT_TRUE(sameImage(reference(particleStack(4), plainStub), inMemory));
}

TEST_F(folderReferenceTest, initReferenceIsTheCentredFloatMean) {
  for (int count : {1, 3}) {
    SCOPED_TRACE(count);
    fs::remove_all(folder / "in");
    const fileStack stack = particleStack(count);
    std::vector<imageReal<float>> images;
    for (int k = 0; k < count; ++k) images.push_back(particle(k));
    EXPECT_TRUE(sameImage(initReference(stack), initReference(image2Stack(images.data(), count))));
    EXPECT_EQ(entries(folder / "work").size(), static_cast<size_t>(count));
  }
}

// Without images there is no mean, and the generations would never reach one
// image; nothing is removed.
TEST_F(folderReferenceTest, emptyStackIsRefused) {
  fs::create_directories(folder / "work");
  std::ofstream(at("work/user.txt")) << "user data";
  const fileStack stack(workDir(), auxDir());
  resetRecorder({});
  EXPECT_EQ(thrownMessage([&] { initReference(stack); }), "Error: Stack is empty!\n");
  EXPECT_EQ(thrownMessage([&] { reference(stack, plainStub); }), "Error: Stack is empty!\n");
  EXPECT_TRUE(recorder().calls.empty());
  EXPECT_EQ(entries(folder / "work"), std::vector<std::string>{"user.txt"});
}

}  // namespace
