#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/complexNeighbours.h"
#include "tests/support/complexTestImage.h"
#include "tests/support/thrownMessage.h"

namespace {

using position = std::pair<sizeInt, sizeInt>;

std::vector<complexPixel> valuesOf(const arrayComplex& a) {
  std::vector<complexPixel> values;
  for (sizeInt k = 0; k < a.size; ++k) values.emplace_back(a.data[k][0], a.data[k][1]);
  return values;
}

std::vector<complexPixel> codedAt(const std::vector<position>& positions) {
  std::vector<complexPixel> values;
  for (const position& p : positions) values.push_back(codedPixel(p.first, p.second));
  return values;
}

}  // namespace

// On a 3 x 4 image; the order runs clockwise as displayed from the upper left.
TEST(findNeighbourTest, ListsTheInImageNeighboursInOrder) {
  const imageComplex image = codedComplexImage(3, 4);
  struct neighbourCase {
    int32_t i;
    int32_t j;
    std::vector<position> expected;
  };
  const std::vector<neighbourCase> cases = {
      {0, 0, {{0, 1}, {1, 1}, {1, 0}}},                                          // upper-left corner: three
      {0, 3, {{1, 3}, {1, 2}, {0, 2}}},                                          // upper-right corner
      {2, 0, {{1, 0}, {1, 1}, {2, 1}}},                                          // lower-left corner
      {2, 3, {{1, 2}, {1, 3}, {2, 2}}},                                          // lower-right corner
      {0, 1, {{0, 2}, {1, 2}, {1, 1}, {1, 0}, {0, 0}}},                          // top edge: five
      {1, 0, {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 0}}},                          // left edge
      {2, 2, {{1, 1}, {1, 2}, {1, 3}, {2, 3}, {2, 1}}},                          // bottom edge
      {1, 3, {{0, 2}, {0, 3}, {2, 3}, {2, 2}, {1, 2}}},                          // right edge
      {1, 1, {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}}},  // inside: eight
      {1, 2, {{0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {2, 2}, {2, 1}, {1, 1}}},  //
      // Pixels outside the image are never read: only their in-image neighbours come back.
      {-1, 0, {{0, 1}, {0, 0}}},
      {1, 4, {{0, 3}, {2, 3}, {1, 3}}},
      {-2, 0, {}},
      {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), {}},
      {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), {}},
  };
  for (const neighbourCase& c : cases)
    EXPECT_EQ(valuesOf(findNeighbour(image, c.i, c.j)), codedAt(c.expected)) << "pixel " << c.i << ", " << c.j;
  EXPECT_TRUE(findNeighbour(codedComplexImage(1, 1), 0, 0).empty());
}

TEST(valueInterTest, ReplacesPixelsNearTheValueByTheMeanOfTheInputNeighbours) {
  // Two neighbouring holes in a coded 3 x 4 image. Each is filled from the
  // input, where the other is still (0, 0): a pass never feeds on its own
  // replacements.
  imageComplex image = codedComplexImage(3, 4);
  for (sizeInt k : {5, 6}) image.data.data[k][0] = image.data.data[k][1] = 0.0;  // (1, 1), (1, 2)
  const double zero[2] = {0.0, 0.0};
  const imageComplex filled = valueInter(image, zero);
  const auto meanOf = [&](const std::vector<position>& positions) {
    double re = 0.0;
    double im = 0.0;
    for (const position& p : positions) {
      re += pixelOf(image, p.first, p.second).first / static_cast<double>(positions.size());
      im += pixelOf(image, p.first, p.second).second / static_cast<double>(positions.size());
    }
    return complexPixel{re, im};
  };
  EXPECT_EQ(pixelOf(filled, 1, 1), meanOf({{0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}}));
  EXPECT_EQ(pixelOf(filled, 1, 2), meanOf({{0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3}, {2, 2}, {2, 1}, {1, 1}}));
  for (sizeInt k = 0; k < 12; ++k)
    if (k != 5 && k != 6) {
      EXPECT_EQ(pixelOf(filled, k / 4, k % 4), pixelOf(image, k / 4, k % 4)) << k;
    }
}

TEST(valueInterTest, ReplacesOnlyWithinTheModulusBound) {
  struct boundCase {
    complexPixel value;
    bool replaced;
  };
  const double v[2] = {3.0, -1.0};
  const std::vector<boundCase> cases = {
      {{3.0, -1.0}, true},           // equal
      {{3.0 + 9.9e-6, -1.0}, true},  // the real part within the bound
      {{3.0, -1.0 - 9.9e-6}, true},  // the imaginary part counts as well
      {{3.0 + 7e-6, -1.0 + 7e-6}, true},
      {{3.0 + 8e-6, -1.0 + 8e-6}, false},  // modulus 1.13e-5
      {{3.0 + 2e-5, -1.0}, false},
      {{std::numeric_limits<double>::quiet_NaN(), -1.0}, false},
  };
  for (const boundCase& c : cases) {
    imageComplex image = complexImageFrom(2, 2, [](sizeInt i, sizeInt j) {
      return complexPixel{static_cast<double>(4 * (i + 1)), static_cast<double>(8 * j)};
    });
    image.data.data[0][0] = c.value.first;
    image.data.data[0][1] = c.value.second;
    // The three neighbours of (0, 0): (0, 1) = (4, 8), (1, 1) = (8, 8), (1, 0) = (8, 0).
    const complexPixel expected = c.replaced ? complexPixel{20.0 / 3, 16.0 / 3} : c.value;
    const complexPixel actual = pixelOf(valueInter(image, v), 0, 0);
    if (std::isnan(expected.first)) {
      EXPECT_TRUE(std::isnan(actual.first));
      continue;
    }
    EXPECT_NEAR(actual.first, expected.first, 1e-15);
    EXPECT_NEAR(actual.second, expected.second, 1e-15);
  }
}

TEST(valueInterTest, LeavesAnImageWithoutHolesUnchanged) {
  const imageComplex image = codedComplexImage(4, 5);
  const double zero[2] = {0.0, 0.0};
  const imageComplex result = valueInter(image, zero);
  for (sizeInt k = 0; k < 20; ++k) EXPECT_EQ(pixelOf(result, k / 5, k % 5), pixelOf(image, k / 5, k % 5));
  // A lone pixel has no neighbours: its mean is (0, 0).
  imageComplex single(1, 1);
  EXPECT_EQ(pixelOf(valueInter(single, zero), 0, 0), complexPixel(0, 0));
}

TEST(complexNeighbourTest, RefusesAnImageWhoseDataDoesNotHoldItsShape) {
  const imageComplex image = complexShortOfData(3, 3);
  const double zero[2] = {0.0, 0.0};
  EXPECT_EQ(thrownMessage([&] { (void)findNeighbour(image, 1, 1); }), "Error: Data and shape are not matched!\n");
  EXPECT_EQ(thrownMessage([&] { (void)valueInter(image, zero); }), "Error: Data and shape are not matched!\n");
}

TEST(valueInterTest, FillsEveryHoleWithTheMeanOfItsNeighbourArray) {
  // Values whose sums round, holes on a checkerboard: corners, edges and the
  // inside all get exactly the mean of findNeighbour at that pixel.
  imageComplex image = complexImageFrom(4, 5, [](sizeInt i, sizeInt j) {
    return complexPixel{std::sqrt(static_cast<double>(3 * i + 7 * j + 2)), 1.0 / static_cast<double>(i + j + 3)};
  });
  const double v[2] = {0.1, -0.2};
  for (sizeInt k = 0; k < 20; k += 2) {
    image.data.data[k][0] = v[0];
    image.data.data[k][1] = v[1];
  }
  const imageComplex filled = valueInter(image, v);
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 5; ++j) {
      const complexPixel expected =
          (i * 5 + j) % 2 == 0 ? pairOf(findNeighbour(image, i, j).mean()) : pixelOf(image, i, j);
      EXPECT_EQ(pixelOf(filled, i, j), expected) << i << ", " << j;
    }
}
