/*
 * Checks that refinement walks a folder stack once, aligning each image to the reference it holds
 * at that point, and updates that reference in place. The test builds the expected reference by
 * hand and compares it with the result. It also compares the recorded fixed and moving images of
 * each call and checks that the listing and bytes of the input files stay unchanged. Every
 * alignment goes through plainStub, which returns the answers queued with resetRecorder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "align/centerImage.h"
#include "align/folderRefinement.h"
#include "align/phi.h"
#include "io/fileStack.h"
#include "io/mrcFile.h"
#include "tests/align/alignTestImages.h"
#include "tests/align/recordingMethods.h"
#include "tests/support/scratchFolderTest.h"

namespace {

namespace fs = std::filesystem;

constexpr sizeInt side = 16;

imageReal<float> particle(int k) {
  // For k = 5 the blob is shifted circularly by 3 and -2, then lifted by 0.625.
  imageReal<float> image = circularShift(blobImage(side, side), k % 3 + 1, -(k % 4) - 1);
  // Shifts repeat every 12 images (k = 0 and k = 12 share 1 and -1), so the offset keeps every
  // particle distinct.
  for (sizeInt v = 0; v < image.data.size; ++v) image.data.data[v] += 0.125f * static_cast<float>(k);
  return image;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using folderRefinementTest = scratchFolderTest;

// Every image is aligned to the reference as the images before it left it;
// w = 2 / count, and the reference is centred after images 0, 10, 20, ...
// only. The files are read, never written.
TEST_F(folderRefinementTest, updatesAndCentresTheReferenceOnly) {
  const phi answer{30.0, -1.0, 2.0};
  // With 4 images w is 0.5. With 12 images k = 10 is reached, so a second centring occurs.
  for (int count : {4, 12}) {
    SCOPED_TRACE(count);
    // Clears the files of the previous pass so the stack holds exactly count images.
    fs::remove_all(folder / "in");
    fs::create_directories(folder / "in");
    // Single-letter names a, b, c, ... keep name order equal to k, which the per-call checks below
    // rely on.
    for (int k = 0; k < count; ++k) mrcFile(particle(k)).write(at("in/" + std::string(1, char('a' + k)) + ".mrc"));
    const fileStack stack(at("in") + "/", "*.mrc", at("work") + "/", at("aux") + "/");
    std::vector<std::string> before;
    for (const std::string& file : stack.files) before.push_back(contents(file));
    const std::vector<std::string> listed = stack.files;

    imageReal<float> ref = constantImage(side, side, 0.5f);
    imageReal<float> expected = ref;
    std::vector<imageReal<float>> fixedSeen;
    // For 12 images w is 1/6.
    const double w = 2.0 / count;
    for (int k = 0; k < count; ++k) {
      // Call k must see the reference as it stood before image k was merged.
      fixedSeen.push_back(expected);
      expected = expected * (1.0 - w) + applyPhi(particle(k), answer) * w;
      if (k % 10 == 0) expected = centerImage(expected);
    }
    // One queued answer, expected for every call, as the update above assumes.
    resetRecorder({answer});
    refinement(stack, ref, plainStub);

    EXPECT_TRUE(sameImage(ref, expected));
    const auto& calls = recorder().calls;
    ASSERT_EQ(calls.size(), static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
      EXPECT_TRUE(sameImage(calls[k].fixed, fixedSeen[k])) << k;
      EXPECT_TRUE(sameImage(calls[k].moving, particle(k))) << k;
    }
    // refinement must not re-list or alter the stack it was given.
    EXPECT_EQ(stack.files, listed);
    for (size_t k = 0; k < listed.size(); ++k) EXPECT_EQ(contents(listed[k]), before[k]) << k;
  }
}

// With w = 0.5 the first update is the plain half-and-half mean, then centred.
TEST_F(folderRefinementTest, fourImagesWeighHalf) {
  fs::create_directories(folder / "in");
  for (int k = 0; k < 4; ++k) mrcFile(particle(k)).write(at("in/" + std::to_string(k) + ".mrc"));
  const fileStack stack(at("in") + "/", "*.mrc", at("work") + "/", at("aux") + "/");
  // The starting reference is a particle that is not in the folder.
  imageReal<float> ref = particle(7);
  resetRecorder({phi{}});
  refinement(stack, ref, plainStub);
  const auto& calls = recorder().calls;
  ASSERT_EQ(calls.size(), 4u);
  // Each half is rounded to float separately, matching single-precision storage before the sum.
  imageReal<float> half(side, side);
  for (sizeInt v = 0; v < half.data.size; ++v)
    half.data.data[v] = static_cast<float>(particle(7).data.data[v] * 0.5) +
                        static_cast<float>(applyPhi(particle(0), phi{}).data.data[v] * 0.5);
  // Call 1 sees the reference after image 0, which is centred because 0 % 10 == 0.
  EXPECT_TRUE(sameImage(calls[1].fixed, centerImage(half)));
}

}  // namespace
