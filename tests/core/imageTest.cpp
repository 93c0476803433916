/*
 * Tests the image containers with GoogleTest: imageReal over float, double and int32_t,
 * imageComplex, and extend2Image. The tests cover construction, capacity, copy and move rules,
 * element-wise and scalar arithmetic, windows, flips, conversions and printing. Small helpers
 * build images from value lists, or with data that does not match the shape, and flatten images
 * back into std::vector so one assertion can compare a whole result. Refusals are checked through
 * thrownMessage, which gives the text of the thrown error, so each expected string must match the
 * library's message exactly, trailing newline included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "core/extend2Image.h"
#include "core/imageComplex.h"
#include "core/imageReal.h"
#include "tests/support/thrownMessage.h"

namespace {

// Special values for the zero-division, argmax and print cases; a quiet NaN compares unequal to
// everything, itself included, so the tests check it with std::isnan or through where argmax
// lands.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Values are written in row-major order from index 0, and any position past values.size() keeps
// the zero the shape constructor gives, so an empty list yields an all-zero image; values.size()
// must not exceed rows * cols.
template <typename T>
imageReal<T> imageOf(sizeInt rows, sizeInt cols, const std::vector<T>& values) {
  imageReal<T> image(rows, cols);
  for (size_t k = 0; k < values.size(); ++k) image.data.data[k] = values[k];
  return image;
}

// Each pair is (real, imaginary), stored as elements [0] and [1] of one flat value.
imageComplex complexImageOf(sizeInt rows, sizeInt cols, const std::vector<std::pair<double, double>>& values) {
  imageComplex image(rows, cols);
  for (size_t k = 0; k < values.size(); ++k) {
    image.data.data[k][0] = values[k].first;
    image.data.data[k][1] = values[k].second;
  }
  return image;
}

// An image whose data disagrees with its shape: only hand-made images are like this.
template <typename T>
imageReal<T> withDataSize(sizeInt rows, sizeInt cols, sizeInt n) {
  // The data array is swapped out after construction, so the shape claims rows * cols values while
  // the data holds n; this lets the operator tests reach the data-size check even when the shapes
  // agree.
  imageReal<T> image(rows, cols);
  image.data = arrayReal<T>(n);
  return image;
}

imageComplex complexWithDataSize(sizeInt rows, sizeInt cols, sizeInt n) {
  imageComplex image(rows, cols);
  image.data = arrayComplex(n);
  return image;
}

// Copies the flat buffer in storage order, so an equality check covers both the value count and
// every value.
template <typename T>
std::vector<T> valuesOf(const imageReal<T>& image) {
  return std::vector<T>(image.data.data.get(), image.data.data.get() + image.data.size);
}

std::vector<std::pair<double, double>> valuesOf(const imageComplex& image) {
  std::vector<std::pair<double, double>> values;
  for (sizeInt k = 0; k < image.data.size; ++k) values.emplace_back(image.data.data[k][0], image.data.data[k][1]);
  return values;
}

using pairs = std::vector<std::pair<double, double>>;

}  // namespace

// Expected capacity is the larger of the value count and 100: 0, 12 and 100 values all get 100,
// and 250 values get 250.
TEST(imageRealTest, ShapeConstructorMakesZerosWithMinimumCapacity) {
  struct testCase {
    sizeInt rows, cols, size;
    uint64_t capacity;
  };
  const testCase cases[] = {{0, 5, 0, 100}, {3, 4, 12, 100}, {10, 10, 100, 100}, {10, 25, 250, 250}};
  for (const auto& c : cases) {
    const sizeInt shape[2] = {c.rows, c.cols};
    imageReal<float> image(shape);
    EXPECT_EQ(image.shape[0], c.rows);
    EXPECT_EQ(image.shape[1], c.cols);
    EXPECT_EQ(image.data.size, c.size);
    EXPECT_EQ(static_cast<uint64_t>(image.data.capacity), c.capacity);
    for (sizeInt k = 0; k < image.data.size; ++k) EXPECT_EQ(image.data.data[k], 0.0f);
  }
  imageReal<float> empty;
  EXPECT_EQ(empty.shape[0], 0);
  EXPECT_EQ(empty.shape[1], 0);
  EXPECT_EQ(empty.data.size, 0);
  // The default constructor also reserves the minimum of 100.
  EXPECT_EQ(static_cast<uint64_t>(empty.data.capacity), 100u);
}

TEST(imageRealTest, RefusesNegativeAndOversizedShapesBeforeAllocating) {
  // In the 32-bit build 65536 x 32768 is one value too many for the size
  // integer; in the 64-bit build the product itself overflows.
  const sizeInt huge = isSmallBuild ? 65536 : (sizeInt(1) << 62);
  const sizeInt hugeCols = isSmallBuild ? 32768 : 4;
  struct testCase {
    sizeInt rows, cols;
    const char* message;
  };
  const testCase cases[] = {
      {-1, 4, "Error: Shape has a negative size!\n"},
      {4, -1, "Error: Shape has a negative size!\n"},
      {huge, hugeCols, "Error: Shape holds more values than this build supports!\n"},
  };
  for (const auto& c : cases) {
    const sizeInt shape[2] = {c.rows, c.cols};
    // Real and complex images must refuse the same shapes with the same text.
    EXPECT_EQ(thrownMessage([&] { imageReal<double> image(shape); }), c.message);
    EXPECT_EQ(thrownMessage([&] { imageComplex image(shape); }), c.message);
  }
}

TEST(imageRealTest, DataAndShapeConstructorChecksTheValueCount) {
  arrayReal<double> values(12);
  for (sizeInt k = 0; k < 12; ++k) values.data[k] = static_cast<double>(k);
  const sizeInt good[2] = {3, 4};
  imageReal<double> image(values, good);
  EXPECT_EQ(image.shape[0], 3);
  EXPECT_EQ(image.shape[1], 4);
  EXPECT_EQ(valuesOf(image), std::vector<double>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // A later change to the source array must not reach the image, because the constructor copies
  // the values.
  values.data[0] = 99;
  EXPECT_EQ(image.data.data[0], 0.0) << "the image holds a copy";

  const sizeInt bad[2] = {3, 5};
  // A 3 x 5 shape needs 15 values, but the array holds 12.
  EXPECT_EQ(thrownMessage([&] { imageReal<double> wrong(values, bad); }), "Error: Data and shape are not matched!\n");
  arrayComplex complexValues(12);
  EXPECT_EQ(thrownMessage([&] { imageComplex wrong(complexValues, bad); }), "Error: Data and shape are not matched!\n");
}

TEST(imageRealTest, CopiesAreDeepAndAssignmentFollowsTheArrayRule) {
  imageReal<float> source = imageOf<float>(5, 5, {1, 2, 3});
  imageReal<float> copy(source);
  copy.data.data[0] = 7;
  EXPECT_EQ(source.data.data[0], 1.0f);

  imageReal<float> large(10, 20);  // capacity 200
  large = source;
  EXPECT_EQ(large.shape[0], 5);
  EXPECT_EQ(large.shape[1], 5);
  EXPECT_EQ(large.data.size, 25);
  EXPECT_EQ(static_cast<uint64_t>(large.data.capacity), 100u) << "a different size takes the source's capacity";

  // Equal value counts reuse the destination's buffer, whatever its shape.
  imageReal<float> sameCount(25, 1);
  // The buffer address is saved to show that the assignment copies into the existing buffer: 25 x
  // 1 and 5 x 5 both hold 25 values, and the shape is still replaced.
  const float* buffer = sameCount.data.data.get();
  sameCount = source;
  EXPECT_EQ(sameCount.shape[0], 5);
  EXPECT_EQ(sameCount.shape[1], 5);
  EXPECT_EQ(sameCount.data.data.get(), buffer);
  EXPECT_EQ(sameCount.data.data[1], 2.0f);

  // Assigning an image to itself through an alias must leave both its values and its shape
  // unchanged.
  imageReal<float>& alias = source;
  source = alias;
  EXPECT_EQ(valuesOf(source)[2], 3.0f);
  EXPECT_EQ(source.shape[0], 5);
}

TEST(imageRealTest, ElementWiseOperatorsCheckImageSizeBeforeDataSize) {
  struct testCase {
    sizeInt leftRows, leftCols, leftSize, rightRows, rightCols, rightSize;
    const char* message;
  };
  // The last two rows have equal shapes and differ only in data size, so they reach the second
  // check and its array message.
  const testCase cases[] = {
      {4, 4, 16, 4, 5, 20, "Error: Two images are not of the same size!\n"},
      {4, 4, 16, 5, 4, 20, "Error: Two images are not of the same size!\n"},
      {4, 5, 20, 4, 4, 15, "Error: Two images are not of the same size!\n"},  // both wrong: size first
      {4, 4, 15, 4, 4, 16, "Error: Two arrays are not of the same shape!\n"},
      {4, 4, 16, 4, 4, 15, "Error: Two arrays are not of the same shape!\n"},
  };
  for (const auto& c : cases) {
    const auto lf = withDataSize<float>(c.leftRows, c.leftCols, c.leftSize);
    const auto rf = withDataSize<float>(c.rightRows, c.rightCols, c.rightSize);
    const auto ri = withDataSize<int32_t>(c.rightRows, c.rightCols, c.rightSize);
    const auto ld = withDataSize<double>(c.leftRows, c.leftCols, c.leftSize);
    const auto rd = withDataSize<double>(c.rightRows, c.rightCols, c.rightSize);
    // Float plus float, float times an int32 mask, and double times or minus double all give the
    // same message, so the checks do not depend on element types.
    EXPECT_EQ(thrownMessage([&] { (void)(lf + rf); }), c.message);
    EXPECT_EQ(thrownMessage([&] { (void)(lf * ri); }), c.message);
    EXPECT_EQ(thrownMessage([&] { (void)(ld * rd); }), c.message);
    EXPECT_EQ(thrownMessage([&] { (void)(ld - rd); }), c.message);

    const auto lc = complexWithDataSize(c.leftRows, c.leftCols, c.leftSize);
    const auto rc = complexWithDataSize(c.rightRows, c.rightCols, c.rightSize);
    EXPECT_EQ(thrownMessage([&] { (void)(lc + rc); }), c.message);
    EXPECT_EQ(thrownMessage([&] { (void)(lc - rc); }), c.message);
    EXPECT_EQ(thrownMessage([&] { (void)(lc * rc); }), c.message);
    EXPECT_EQ(thrownMessage([&] { (void)(lc / rc); }), c.message);
    // A complex image divided by a real double image goes through the same two checks in the same
    // order.
    EXPECT_EQ(thrownMessage([&] { (void)(lc / rd); }), c.message);
  }
}

TEST(imageRealTest, ElementWiseValuesAndTypes) {
  const auto f = imageOf<float>(2, 2, {1.5f, -2.0f, 3.0f, 4.0f});
  const auto mask = imageOf<int32_t>(2, 2, {1, 0, 0, 1});
  // Multiplying by an int32 mask keeps the float type: values at 1 are kept and values at 0 become
  // zero.
  EXPECT_EQ(valuesOf(f * mask), std::vector<float>({1.5f, 0.0f, 0.0f, 4.0f}));
  EXPECT_EQ(valuesOf(f + f), std::vector<float>({3.0f, -4.0f, 6.0f, 8.0f}));

  const auto d = imageOf<double>(1, 3, {1.0, 2.0, 3.0});
  const auto e = imageOf<double>(1, 3, {0.5, 4.0, -1.0});
  EXPECT_EQ(valuesOf(d - e), std::vector<double>({0.5, -2.0, 4.0}));
  EXPECT_EQ(valuesOf(d * e), std::vector<double>({0.5, 8.0, -3.0}));
  const auto sum = f + f;
  EXPECT_EQ(sum.shape[0], 2);
  EXPECT_EQ(sum.shape[1], 2);
}

TEST(imageRealTest, ScalarOperatorsRoundAsTheirTypesSay) {
  // A float image times a double is computed in double and rounded once:
  // 9 * 0.1 gives the float nearest 0.9, not the float product 9 * 0.1f.
  const auto nine = imageOf<float>(1, 2, {9.0f, 0.0f});
  EXPECT_EQ((nine * 0.1).data.data[0], 0.9f);
  EXPECT_NE((nine * 0.1).data.data[0], 9.0f * 0.1f);

  // A float image divided by an integer is a float quotient.
  const auto ones = imageOf<float>(1, 2, {1.0f, 2.0f});
  EXPECT_EQ((ones / 10).data.data[0], 1.0f / 10.0f);

  // For both +0 and -0 every quotient is +inf, including those with -1, 0 and NaN numerators,
  // where IEEE division would give -inf or NaN.
  for (double zero : {0.0, -0.0}) {
    const auto quotient = imageOf<double>(2, 2, {1.0, -1.0, 0.0, notANumber}) / zero;
    ASSERT_EQ(quotient.data.size, 4);
    for (sizeInt k = 0; k < 4; ++k) EXPECT_EQ(quotient.data.data[k], inf);
  }
  // An integer zero divisor on a float image also gives float +inf at every position.
  const auto floatQuotient = ones / 0;
  ASSERT_EQ(floatQuotient.data.size, 2);
  for (sizeInt k = 0; k < 2; ++k) EXPECT_EQ(floatQuotient.data.data[k], std::numeric_limits<float>::infinity());
}

TEST(imageRealTest, WindowGetReturnsBlockOrRefuses) {
  const auto image = imageOf<double>(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // get takes (first row, first column, height, width), so (1, 1, 2, 2) is the bottom-right 2 x 2
  // block of the 1..9 grid.
  const auto block = image.get(1, 1, 2, 2);
  EXPECT_EQ(block.shape[0], 2);
  EXPECT_EQ(block.shape[1], 2);
  EXPECT_EQ(valuesOf(block), std::vector<double>({5, 6, 8, 9}));
  EXPECT_EQ(valuesOf(image.get(0, 1, 3, 1)), std::vector<double>({2, 5, 8}));
  // A start equal to the shape is accepted when the extent is zero, and it gives an empty block.
  EXPECT_EQ(image.get(3, 3, 0, 0).data.size, 0);

  struct testCase {
    int32_t r0, c0, h, w;
  };
  // Each of these windows either runs past the 3 x 3 edge, for example {2, 2, 2, 2} needs rows 2
  // and 3, or has a negative start or extent.
  const testCase bad[] = {{2, 2, 2, 2}, {0, 0, 4, 1}, {0, 1, 1, 3}, {-1, 0, 2, 2}, {0, -1, 2, 2}, {0, 0, -1, 2}};
  for (const auto& c : bad) {
    EXPECT_EQ(thrownMessage([&] { (void)image.get(c.r0, c.c0, c.h, c.w); }), "Error: Index out of range!\n");
    // The float copy and a zero 3 x 3 complex image follow the same bounds rule and give the same
    // message.
    EXPECT_EQ(thrownMessage([&] { (void)image.asType<float>().get(c.r0, c.c0, c.h, c.w); }),
              "Error: Index out of range!\n");
    EXPECT_EQ(thrownMessage([&] { (void)complexImageOf(3, 3, {}).get(c.r0, c.c0, c.h, c.w); }),
              "Error: Index out of range!\n");
  }
}

TEST(imageRealTest, ArgmaxFindsFirstLargestAndSkipsNaN) {
  struct testCase {
    sizeInt rows, cols;
    std::vector<double> values;
    int32_t row, col;
  };
  // On ties the first value in row-major order wins, so the 5 at (0, 1) beats the 5 at (1, 0). NaN
  // never wins, and an all-NaN, an all -inf or an empty image reports (0, 0). A finite -1e300
  // beats -inf and lands at (1, 1).
  const testCase cases[] = {
      {2, 3, {1, 5, 2, 5, 0, 3}, 0, 1},
      {2, 3, {1, 2, 3, 4, 5, 6}, 1, 2},
      {2, 2, {notANumber, notANumber, notANumber, notANumber}, 0, 0},
      {2, 2, {notANumber, -1, 7, notANumber}, 1, 0},
      {2, 2, {-inf, -inf, -inf, -inf}, 0, 0},
      {2, 2, {-inf, -inf, -inf, -1e300}, 1, 1},
      {2, 2, {3, inf, inf, 3}, 0, 1},
      {0, 0, {}, 0, 0},
      {3, 0, {}, 0, 0},
  };
  for (const auto& c : cases) {
    const auto best = imageOf<double>(c.rows, c.cols, c.values).argmax();
    EXPECT_EQ(best[0], c.row);
    EXPECT_EQ(best[1], c.col);
  }
}

TEST(imageRealTest, AsTypeRoundsToNearestFloat) {
  const auto image = imageOf<double>(1, 2, {0.1, 0.5});
  const auto f = image.asType<float>();
  EXPECT_EQ(f.shape[0], 1);
  EXPECT_EQ(f.shape[1], 2);
  // The conversion rounds each double to the nearest float: 0.1 becomes 0.1f, and 0.5 is exact.
  EXPECT_EQ(f.data.data[0], 0.1f);
  EXPECT_EQ(f.data.data[1], 0.5f);
}

TEST(extend2ImageTest, RepeatsAsRowsOrColumns) {
  arrayReal<double> v(2);
  v.data[0] = 1;
  v.data[1] = 2;
  // extendAsRows stacks the vector as 3 rows of 2 values; extendAsColumns makes it every column,
  // giving the transposed 2 x 3 shape.
  const auto rows = extend2Image(v, 3, extendAsRows);
  EXPECT_EQ(rows.shape[0], 3);
  EXPECT_EQ(rows.shape[1], 2);
  EXPECT_EQ(valuesOf(rows), std::vector<double>({1, 2, 1, 2, 1, 2}));
  const auto cols = extend2Image(v, 3, extendAsColumns);
  EXPECT_EQ(cols.shape[0], 2);
  EXPECT_EQ(cols.shape[1], 3);
  EXPECT_EQ(valuesOf(cols), std::vector<double>({1, 1, 1, 2, 2, 2}));

  arrayReal<double> long60(60);
  // The result follows the shape constructor's capacity rule: 3 * 60 = 180 values get 180, and 60
  // values get the minimum of 100.
  EXPECT_EQ(static_cast<uint64_t>(extend2Image(long60, 3, extendAsRows).data.capacity), 180u);
  EXPECT_EQ(static_cast<uint64_t>(extend2Image(long60, 1, extendAsColumns).data.capacity), 100u);
}

TEST(extend2ImageTest, RefusesBadLengthFirstThenBadDirection) {
  arrayReal<double> v(2);
  struct testCase {
    int32_t n, direction;
    const char* message;
  };
  // {0, 7} has both a bad length and a bad direction and expects the length message, which fixes
  // the order of the checks; the directions 2 and -1 are refused on their own.
  const testCase cases[] = {
      {0, extendAsRows, "Error: Length of extension should positive!\n"},
      {-1, extendAsColumns, "Error: Length of extension should positive!\n"},
      {0, 7, "Error: Length of extension should positive!\n"},
      {2, 2, "Error: Direction of extension should be 0 or 1!\n"},
      {2, -1, "Error: Direction of extension should be 0 or 1!\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(thrownMessage([&] { (void)extend2Image(v, c.n, c.direction); }), c.message);
}

TEST(imageComplexTest, ConstructorsCopyValues) {
  const double raw[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const sizeInt shape[2] = {2, 2};
  // raw holds interleaved real and imaginary parts, so 8 doubles make the four values 1+2i, 3+4i,
  // 5+6i and 7+8i.
  const imageComplex fromDoubles(raw, shape);
  EXPECT_EQ(valuesOf(fromDoubles), pairs({{1, 2}, {3, 4}, {5, 6}, {7, 8}}));
  const imageComplex fromPairs(fromDoubles.data.data.get(), shape);
  EXPECT_EQ(valuesOf(fromPairs), valuesOf(fromDoubles));
  // Constructing from a pointer to another image copies its shape and values.
  const imageComplex viaPointer(&fromPairs);
  EXPECT_EQ(valuesOf(viaPointer), valuesOf(fromDoubles));
  imageComplex copy = fromDoubles.copy();
  // copy() is deep, so writing to the copy leaves fromDoubles at 1.
  copy.data.data[0][0] = 100;
  EXPECT_EQ(fromDoubles.data.data[0][0], 1.0);
  const imageComplex fromArray(fromDoubles.data, shape);
  EXPECT_EQ(fromArray.shape[0], 2);
  EXPECT_EQ(valuesOf(fromArray), valuesOf(fromDoubles));
}

TEST(imageComplexTest, SingleValueAccessAndBounds) {
  imageComplex image(2, 3);
  const double c[2] = {1.5, -2.5};
  // On a 2 x 3 image, (1, 2) is flat index 1 * 3 + 2 = 5.
  image.set(1, 2, c);
  EXPECT_EQ(image.data.data[5][0], 1.5);
  EXPECT_EQ(image.data.data[5][1], -2.5);
  const complexValue v = image.get(1, 2);
  EXPECT_EQ(v[0], 1.5);
  EXPECT_EQ(v[1], -2.5);

  // Positions are flat: (0, 3) is the value after (0, 2) and still inside.
  image.set(0, 3, c);
  EXPECT_EQ(image.data.data[3][0], 1.5);

  struct testCase {
    int32_t i, j;
  };
  // Bounds are checked on the flat index against the 6 values, not on each coordinate: (2, 0), (1,
  // 3) and (0, 6) all reach index 6, and negative coordinates are refused.
  const testCase bad[] = {{2, 0}, {1, 3}, {0, 6}, {-1, 0}, {0, -1}};
  for (const auto& p : bad) {
    EXPECT_EQ(thrownMessage([&] { image.set(p.i, p.j, c); }), "Error: Index out of range!\n");
    EXPECT_EQ(thrownMessage([&] { (void)image.get(p.i, p.j); }), "Error: Index out of range!\n");
  }
}

TEST(imageComplexTest, WindowSetCopiesOrWritesNothing) {
  imageComplex image(3, 3);
  const auto patch = complexImageOf(2, 2, {{1, 1}, {2, 2}, {3, 3}, {4, 4}});
  image.set(1, 1, patch);
  // The 2 x 2 patch lands at rows and columns 1 and 2; indices 0 and 3 lie outside it and stay
  // zero.
  EXPECT_EQ(valuesOf(image.get(1, 1, 2, 2)), valuesOf(patch));
  EXPECT_EQ(image.data.data[0][0], 0.0);
  EXPECT_EQ(image.data.data[3][0], 0.0);

  struct testCase {
    int32_t r0, c0;
  };
  // Each start either pushes the 2 x 2 patch past an edge or is negative. The target is checked to
  // be all zero afterwards, so a refused set writes no part of the patch.
  const testCase bad[] = {{2, 0}, {0, 2}, {2, 2}, {-1, 0}, {0, -1}};
  for (const auto& p : bad) {
    imageComplex target(3, 3);
    EXPECT_EQ(thrownMessage([&] { target.set(p.r0, p.c0, patch); }), "Error: Index out of range!\n");
    for (const auto& value : valuesOf(target)) EXPECT_EQ(value, std::make_pair(0.0, 0.0));
  }
}

TEST(imageComplexTest, RowsColumnsAndFlips) {
  const auto image = complexImageOf(3, 2, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 1}});
  EXPECT_EQ(image.column(0).size, 3);
  // column(0) of this 3 x 2 image takes flat values 0, 2 and 4; it is wrapped as a 3 x 1 image so
  // valuesOf can flatten it.
  EXPECT_EQ(valuesOf(imageComplex(image.column(0), std::vector<sizeInt>{3, 1}.data())),
            pairs({{1, 0}, {3, 0}, {5, 0}}));
  const arrayComplex first = image.row(0);
  EXPECT_EQ(first.size, 2);
  EXPECT_EQ(first.data[1][0], 2.0);
  // image[2] is the last row, and its second value is 6+1i.
  EXPECT_EQ(image[2].data[1][1], 1.0);

  // flipX reverses the order of the rows, flipY reverses each row, and flipAll does both; applying
  // any of them twice restores the image.
  EXPECT_EQ(valuesOf(image.flipX()), pairs({{5, 0}, {6, 1}, {3, 0}, {4, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(valuesOf(image.flipY()), pairs({{2, 0}, {1, 0}, {4, 0}, {3, 0}, {6, 1}, {5, 0}}));
  EXPECT_EQ(valuesOf(image.flipAll()), pairs({{6, 1}, {5, 0}, {4, 0}, {3, 0}, {2, 0}, {1, 0}}));
  EXPECT_EQ(valuesOf(image.flipX().flipX()), valuesOf(image));
  EXPECT_EQ(valuesOf(image.flipY().flipY()), valuesOf(image));
  EXPECT_EQ(valuesOf(image.flipAll().flipAll()), valuesOf(image));

  // For this 3 x 2 image, row accepts only 0 to 2 and column only 0 and 1.
  for (int32_t i : {-1, 3}) EXPECT_EQ(thrownMessage([&] { (void)image.row(i); }), "Error: Index out of range!\n");
  for (int32_t j : {-1, 2}) EXPECT_EQ(thrownMessage([&] { (void)image.column(j); }), "Error: Index out of range!\n");
}

TEST(imageComplexTest, ArithmeticFamilyValuesAndZeroRules) {
  const auto x = complexImageOf(1, 2, {{1, 2}, {0, 0}});
  const double c[2] = {2, 1};
  const double zero[2] = {0, 0};
  const auto y = complexImageOf(1, 2, {{3, -1}, {2, 0}});
  struct testCase {
    const char* name;
    imageComplex result;
    pairs expected;
  };
  // These are worked products and quotients: (1+2i)(2+i) = 5i, (1+2i)/(2+i) = (1+2i)(2-i)/5 =
  // 0.8+0.6i, and (1+2i)/(3-i) = (1+2i)(3+i)/10 = 0.1+0.7i. A real or complex scalar zero divisor
  // makes both parts +inf, even for the 0+0i value. An image of zeros gives (inf, 0).
  const testCase cases[] = {
      {"+ s", x + 5.0, {{6, 2}, {5, 0}}},
      {"- s", x - 5.0, {{-4, 2}, {-5, 0}}},
      {"* s", x * 2.0, {{2, 4}, {0, 0}}},
      {"/ s", x / 2.0, {{0.5, 1}, {0, 0}}},
      {"/ 0", x / 0.0, {{inf, inf}, {inf, inf}}},
      {"/ -0", x / -0.0, {{inf, inf}, {inf, inf}}},
      {"+ c", x + c, {{3, 3}, {2, 1}}},
      {"- c", x - c, {{-1, 1}, {-2, -1}}},
      {"* c", x * c, {{0, 5}, {0, 0}}},
      {"/ c", x / c, {{0.8, 0.6}, {0, 0}}},
      {"/ 0+0i", x / zero, {{inf, inf}, {inf, inf}}},
      {"+ b", x + y, {{4, 1}, {2, 0}}},
      {"- b", x - y, {{-2, 3}, {-2, 0}}},
      {"* b", x * y, {{5, 5}, {0, 0}}},
      {"/ b", x / y, {{0.1, 0.7}, {0, 0}}},
      {"/ zero b", x / complexImageOf(1, 2, {{0, 0}, {0, 0}}), {{inf, 0}, {inf, 0}}},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(t.result.shape[0], 1) << t.name;
    EXPECT_EQ(t.result.shape[1], 2) << t.name;
    const auto got = valuesOf(t.result);
    ASSERT_EQ(got.size(), t.expected.size()) << t.name;
    for (size_t k = 0; k < got.size(); ++k) {
      // The comparison is exact with no tolerance, so each quotient must round to the same double
      // as the literals 0.8, 0.6, 0.1 and 0.7.
      EXPECT_EQ(got[k].first, t.expected[k].first) << t.name << " value " << k;
      EXPECT_EQ(got[k].second, t.expected[k].second) << t.name << " value " << k;
    }
  }
}

TEST(imageComplexTest, DivisionByRealImageGivesInfinityOnlyAtZeros) {
  const auto x = complexImageOf(2, 2, {{2, 4}, {1, 1}, {3, -3}, {1, 0}});
  // Both parts are divided by the real divisor, so (2+4i)/2 = 1+2i. A zero divisor of either sign
  // gives (inf, 0) whatever the numerator, and a NaN divisor makes both parts NaN.
  const auto d = imageOf<double>(2, 2, {2, 0, -0.0, notANumber});
  const auto q = valuesOf(x / d);
  EXPECT_EQ(q[0], std::make_pair(1.0, 2.0));
  EXPECT_EQ(q[1], std::make_pair(inf, 0.0));
  EXPECT_EQ(q[2], std::make_pair(inf, 0.0));
  EXPECT_TRUE(std::isnan(q[3].first));
  EXPECT_TRUE(std::isnan(q[3].second));
}

TEST(imageComplexTest, ConversionsKeepTheShape) {
  const auto x = complexImageOf(1, 2, {{3, 4}, {-1, 0}});
  struct testCase {
    imageReal<double> result;
    std::vector<double> expected;
  };
  // The abs of 3+4i is 5, and angle follows atan2(imag, real), so -1+0i gives pi.
  const testCase cases[] = {
      {x.abs(), {5, 1}},
      {x.real(), {3, -1}},
      {x.imag(), {4, 0}},
      {x.angle(), {std::atan2(4.0, 3.0), std::atan2(0.0, -1.0)}},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(t.result.shape[0], 1);
    EXPECT_EQ(t.result.shape[1], 2);
    EXPECT_EQ(valuesOf(t.result), t.expected);
  }
  // conj negates the imaginary part; the expected -0.0 compares equal to 0.0, so its sign is not
  // checked.
  EXPECT_EQ(valuesOf(x.conj()), pairs({{3, -4}, {-1, -0.0}}));
  // mean averages the real and imaginary parts separately: (1 + 3) / 2 = 2 and (2 + 4) / 2 = 3.
  const complexValue m = complexImageOf(1, 2, {{1, 2}, {3, 4}}).mean();
  EXPECT_EQ(m[0], 2.0);
  EXPECT_EQ(m[1], 3.0);
}

TEST(imageComplexTest, PrintWritesRowsAndClosingBlankLine) {
  struct testCase {
    imageComplex image;
    const char* expected;
  };
  // Output is a line "c", then one line per row with a space after each value, then a blank line.
  // A plus sign appears before 2 and before -0 but not before -4 or nan. Numbers use the stream's
  // default six significant digits, as in 1.23457e+08. A 2 x 0 image prints two empty row lines;
  // the default image prints none.
  const testCase cases[] = {
      {complexImageOf(2, 1, {{1, 2}, {3, -4}}), "c\n1+2i \n3-4i \n\n"},
      {complexImageOf(1, 3, {{0.5, 0}, {1e-7, -0.0}, {123456789, notANumber}}),
       "c\n0.5+0i 1e-07+-0i 1.23457e+08nani \n\n"},
      {complexImageOf(2, 0, {}), "c\n\n\n\n"},
      {imageComplex(), "c\n\n"},
  };
  for (const auto& t : cases) {
    // print must write to standard output for the capture to see its text.
    testing::internal::CaptureStdout();
    t.image.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), t.expected);
  }
}

namespace {

// Moved-from images are empty images, (0, 0) with no values, that take a
// later assignment of any shape; one that kept its shape over an empty
// array would claim values it does not hold.
TEST(imageMoveTest, MovedFromRealImageIsEmptyAndAssignable) {
  imageReal<float> a(4, 6);
  a.data.data[23] = 2.5f;
  imageReal<float> b(3, 3);
  // Move assignment hands a's shape and values to b, whatever b held before.
  b = std::move(a);
  EXPECT_EQ(b.shape[0], 4);
  EXPECT_EQ(b.shape[1], 6);
  EXPECT_EQ(b.data.data[23], 2.5f);
  EXPECT_EQ(a.shape[0], 0);
  EXPECT_EQ(a.shape[1], 0);
  EXPECT_EQ(a.data.size, 0);
  const imageReal<float> c = b;
  // The emptied image takes the full 4 x 6 shape and values from a copy assignment.
  a = c;
  EXPECT_EQ(a.shape[1], 6);
  EXPECT_EQ(a.data.data[23], 2.5f);
  // Move construction empties the source in the same way as move assignment.
  const imageReal<float> d(std::move(a));
  EXPECT_EQ(d.data.data[23], 2.5f);
  EXPECT_EQ(a.shape[0], 0);
  EXPECT_EQ(a.data.size, 0);
  // 2.5 + 2.5 at index 23 shows that an element-wise result can be assigned into the emptied
  // image.
  a = c + d;
  EXPECT_EQ(a.data.data[23], 5.0f);
}

TEST(imageMoveTest, MovedFromComplexImageIsEmptyAndAssignable) {
  imageComplex a(4, 6);
  a.data.data[23][0] = 2.5;
  imageComplex b(3, 3);
  b = std::move(a);
  EXPECT_EQ(b.shape[0], 4);
  EXPECT_EQ(b.data.data[23][0], 2.5);
  EXPECT_EQ(a.shape[0], 0);
  EXPECT_EQ(a.shape[1], 0);
  // Emptiness of the complex data is checked through empty() rather than through a size field.
  EXPECT_TRUE(a.data.empty());
  const imageComplex c = b;
  a = c;
  EXPECT_EQ(a.shape[1], 6);
  EXPECT_EQ(a.data.data[23][0], 2.5);
  const imageComplex d(std::move(a));
  EXPECT_EQ(d.data.data[23][0], 2.5);
  // After move construction the complex source is back to shape (0, 0).
  EXPECT_EQ(a.shape[0], 0);
  // The complex sum of two 2.5 real parts gives 5 at index 23 in the reused image.
  a = c + d;
  EXPECT_EQ(a.data.data[23][0], 5.0);
}

}  // namespace
