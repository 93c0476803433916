#include <gtest/gtest.h>

#include <vector>

#include "align/centerImage.h"
#include "align/directAlignment.h"
#include "align/phi.h"
#include "align/refinementWithAux.h"
#include "core/image2Stack.h"
#include "tests/align/alignTestImages.h"
#include "tests/align/recordingMethods.h"
#include "tests/support/thrownMessage.h"

namespace {

constexpr sizeInt side = 16;

// The auxiliary images are turned and moved copies of one particle; the
// images of the first stack are unrelated, so an alignment decided on them
// instead would differ.
imageReal<float> auxImage(int k) {
  return applyPhi(blobImage(side, side), phi{20.0 * k, static_cast<double>(k % 3), -1.0 * (k % 2)});
}

imageReal<float> stackImage(int k) {
  imageReal<float> image = distinctImage(side, side);
  for (sizeInt v = 0; v < image.data.size; ++v) image.data.data[v] += static_cast<float>(k);
  return image;
}

stackReal<float> stackOf(imageReal<float> (*make)(int), int count) {
  std::vector<imageReal<float>> images;
  for (int k = 0; k < count; ++k) images.push_back(make(k));
  return image2Stack(images.data(), count);
}

struct expectedPass {
  imageReal<float> ref;
  std::vector<imageReal<float>> images;
  std::vector<imageReal<float>> aux;
};

// The pass written out: w from the first stack's count, the alignment from the
// auxiliary image, the reference following the aligned auxiliary images.
expectedPass passOver(int stackCount, int auxCount, const imageReal<float>& start) {
  expectedPass e{start, {}, {}};
  const double w = 1.0 / (stackCount * 0.5);
  for (int k = 0; k < auxCount && k < stackCount; ++k) {
    const phi p = alignFFTX(e.ref, auxImage(k));
    e.images.push_back(applyPhi(stackImage(k), p));
    e.aux.push_back(applyPhi(auxImage(k), p));
    e.ref = e.ref * (1.0 - w) + e.aux.back() * w;
    if (k % 10 == 0) e.ref = centerImage(e.ref);
  }
  return e;
}

TEST(refinementWithAuxTest, alignsBothStacksByTheAuxiliaryImages) {
  for (int auxCount : {4, 3}) {
    SCOPED_TRACE(auxCount);
    stackReal<float> stack = stackOf(stackImage, 4);
    stackReal<float> aux = stackOf(auxImage, auxCount);
    imageReal<float> ref = blobImage(side, side);
    const expectedPass e = passOver(4, auxCount, ref);

    refinementWithAux(stack, aux, ref);

    EXPECT_TRUE(sameImage(ref, e.ref));
    for (int k = 0; k < auxCount; ++k) {
      EXPECT_TRUE(sameImage(stack.pieceGet(k), e.images[k])) << k;
      EXPECT_TRUE(sameImage(aux.pieceGet(k), e.aux[k])) << k;
    }
    // With fewer auxiliary images the rest of the first stack keeps its values.
    for (int k = auxCount; k < 4; ++k) EXPECT_TRUE(sameImage(stack.pieceGet(k), stackImage(k))) << k;
  }
}

// With more auxiliary images the pass stops at the first image the stack does
// not have, after the images before it were done.
TEST(refinementWithAuxTest, moreAuxiliaryImagesThanImagesIsRefused) {
  stackReal<float> stack = stackOf(stackImage, 2);
  stackReal<float> aux = stackOf(auxImage, 3);
  imageReal<float> ref = blobImage(side, side);
  const expectedPass e = passOver(2, 2, ref);
  EXPECT_EQ(thrownMessage([&] { refinementWithAux(stack, aux, ref); }), "Error: Index out of range!\n");
  EXPECT_TRUE(sameImage(ref, e.ref));
  EXPECT_TRUE(sameImage(stack.pieceGet(1), e.images[1]));
  EXPECT_TRUE(sameImage(aux.pieceGet(1), e.aux[1]));
  EXPECT_TRUE(sameImage(aux.pieceGet(2), auxImage(2)));
}

}  // namespace
