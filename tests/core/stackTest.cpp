/*
 * Checks the image-stack containers stackReal and stackComplex, and image2Stack, which builds them
 * from image arrays, against exact values, shapes and buffer capacities. The helpers fill stacks
 * and complex images with position-dependent values so that every image in a stack is distinct,
 * and valuesOf flattens images and stacks into vectors so whole contents can be compared at once.
 * Across the tests, capacity stays at 100 values for smaller sizes and otherwise equals the size
 * exactly. Refused operations throw errors whose message thrownMessage recovers, and a refused
 * append or pieceSet leaves the stack as it was. Moved-from stacks are checked to act as empty 0 x
 * 0 x 0 stacks that accept later assignment.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/image2Stack.h"
#include "core/stackComplex.h"
#include "core/stackReal.h"
#include "tests/support/thrownMessage.h"

namespace {

// Stack whose value at flat position p is p + 1, so every image is distinct.
stackReal<float> numberedStack(sizeInt count, sizeInt rows, sizeInt cols) {
  stackReal<float> stack(count, rows, cols);
  for (sizeInt p = 0; p < stack.data.size; ++p) stack.data.data[p] = static_cast<float>(p + 1);
  return stack;
}

std::vector<float> valuesOf(const imageReal<float>& image) {
  // The vector copies exactly data.size values from the raw buffer, so spare capacity beyond the
  // size never enters a comparison.
  return std::vector<float>(image.data.data.get(), image.data.data.get() + image.data.size);
}

std::vector<float> valuesOf(const stackReal<float>& stack) {
  return std::vector<float>(stack.data.data.get(), stack.data.data.get() + stack.data.size);
}

std::vector<float> range(float first, int n) {
  std::vector<float> v;
  for (int k = 0; k < n; ++k) v.push_back(first + static_cast<float>(k));
  return v;
}

// Complex image whose values are (tag + k, -k), k the flat position.
imageComplex taggedImage(sizeInt rows, sizeInt cols, double tag) {
  imageComplex image(rows, cols);
  for (sizeInt k = 0; k < image.data.size; ++k) {
    image.data.data[k][0] = tag + static_cast<double>(k);
    image.data.data[k][1] = -static_cast<double>(k);
  }
  return image;
}

std::vector<std::pair<double, double>> valuesOf(const imageComplex& image) {
  std::vector<std::pair<double, double>> values;
  for (sizeInt k = 0; k < image.data.size; ++k) values.emplace_back(image.data.data[k][0], image.data.data[k][1]);
  return values;
}

constexpr const char* outOfRange = "Error: Index out of range!\n";

}  // namespace

TEST(stackRealTest, ShapeConstructorAndSizeChecks) {
  const sizeInt shape[3] = {3, 4, 5};
  const stackReal<float> stack(shape);
  EXPECT_EQ(stack.shape[0], 3);
  EXPECT_EQ(stack.shape[1], 4);
  EXPECT_EQ(stack.shape[2], 5);
  EXPECT_EQ(stack.data.size, 60);
  // The 60 values sit in a buffer of 100, the minimum capacity, while 3 x 10 x 10 = 300 values get
  // exactly 300.
  EXPECT_EQ(static_cast<uint64_t>(stack.data.capacity), 100u);
  EXPECT_EQ(static_cast<uint64_t>(stackReal<float>(3, 10, 10).data.capacity), 300u);
  const stackReal<float> empty;
  EXPECT_EQ(empty.shape[0] + empty.shape[1] + empty.shape[2], 0);
  EXPECT_EQ(static_cast<uint64_t>(empty.data.capacity), 100u);

  // 3 x 32768 x 32768 overflows 32 bits although one image fits.
  const sizeInt big = isSmallBuild ? 32768 : (sizeInt(1) << 31);
  struct testCase {
    sizeInt count, rows, cols;
    const char* message;
  };
  const testCase cases[] = {
      {-1, 2, 2, "Error: Shape has a negative size!\n"},
      {2, 2, -2, "Error: Shape has a negative size!\n"},
      {3, big, big, "Error: Shape holds more values than this build supports!\n"},
  };
  for (const auto& c : cases) {
    // The real and complex constructors must reject the same shapes with the same messages.
    EXPECT_EQ(thrownMessage([&] { stackReal<float> s(c.count, c.rows, c.cols); }), c.message);
    EXPECT_EQ(thrownMessage([&] { stackComplex s(c.count, c.rows, c.cols); }), c.message);
  }
}

TEST(stackRealTest, AssignmentCopiesDeeplyByTheArrayRule) {
  const auto source = numberedStack(2, 2, 2);
  stackReal<float> sameSize(1, 2, 4);
  const float* buffer = sameSize.data.data.get();
  // sameSize holds 1 x 2 x 4 = 8 values, the same count as the 2 x 2 x 2 source, so the assignment
  // keeps the existing buffer and only the shape changes.
  sameSize = source;
  EXPECT_EQ(sameSize.data.data.get(), buffer) << "equal sizes reuse the buffer";
  EXPECT_EQ(sameSize.shape[0], 2);
  EXPECT_EQ(sameSize.shape[2], 2);
  EXPECT_EQ(valuesOf(sameSize), valuesOf(source));

  stackReal<float> bigger(3, 10, 10);
  // Assigning 8 values into a 300-value buffer drops the capacity to the 100 minimum instead of
  // keeping the large buffer.
  bigger = source;
  EXPECT_EQ(static_cast<uint64_t>(bigger.data.capacity), 100u);
  EXPECT_EQ(valuesOf(bigger), valuesOf(source));
  // Writing to the assigned stack must leave source unchanged, which would fail if the two shared
  // a buffer.
  bigger.data.data[0] = -1;
  EXPECT_EQ(source.data.data[0], 1.0f);

  stackReal<float> copy(source);
  // Self-assignment must leave the values intact.
  copy = copy;
  EXPECT_EQ(valuesOf(copy), valuesOf(source));
}

TEST(stackRealTest, PieceGetReturnsImageOrRefuses) {
  const auto stack = numberedStack(3, 2, 2);
  // Image 2 of a 3 x 2 x 2 numbered stack starts at flat position 8, so it holds the values 9 to
  // 12.
  const auto last = stack.pieceGet(2);
  EXPECT_EQ(last.shape[0], 2);
  EXPECT_EQ(last.shape[1], 2);
  EXPECT_EQ(valuesOf(last), range(9, 4));
  EXPECT_EQ(valuesOf(stack.pieceGet(0)), range(1, 4));
  // A negative index is refused just like one past the end.
  for (sizeInt i : {sizeInt(3), sizeInt(-1), sizeInt(1000000)})
    EXPECT_EQ(thrownMessage([&] { (void)stack.pieceGet(i); }), outOfRange);
}

TEST(stackRealTest, PiecesCutsInclusiveRanges) {
  const auto stack = numberedStack(4, 2, 3);
  struct testCase {
    int32_t a, b;
    sizeInt count;
    std::vector<float> values;
  };
  const testCase cases[] = {
      {0, 0, 1, range(1, 6)}, {1, 2, 2, range(7, 12)}, {0, 3, 4, range(1, 24)},
      {2, 1, 0, {}},          {4, 3, 0, {}},  // an empty range just past the end is no error
  };
  for (const auto& c : cases) {
    // pieces(a, b) takes images a to b inclusive; with six values per image, (1, 2) yields flat
    // positions 6 to 17, the values 7 to 18.
    const auto part = stack.pieces(c.a, c.b);
    EXPECT_EQ(part.shape[0], c.count);
    EXPECT_EQ(part.shape[1], 2);
    EXPECT_EQ(part.shape[2], 3);
    EXPECT_EQ(valuesOf(part), c.values);
  }
  struct badCase {
    int32_t a, b;
  };
  // Only b = a - 1 counts as empty, so (3, 1) is refused; the pairs with INT32_MAX and INT32_MIN,
  // whose count b - a + 1 does not fit in int32_t, must be refused too.
  const badCase bad[] = {{0, 4}, {3, 4}, {-1, 0}, {3, 1}, {0, INT32_MAX}, {INT32_MIN, INT32_MAX}};
  for (const auto& c : bad) EXPECT_EQ(thrownMessage([&] { (void)stack.pieces(c.a, c.b); }), outOfRange);
}

TEST(stackRealTest, StackAvgSumsRoundedFloatTerms) {
  struct testCase {
    const char* name;
    std::vector<float> pixelValues;  // one pixel per image
    float mean;
  };
  const testCase cases[] = {
      // Ten terms of 0.1f added in float: 1 + 2^-23, not 1.
      {"ten ones", std::vector<float>(10, 1.0f), 1.0000001f},
      // 1/3 + 2/3 + 4/3 rounded term by term; the rounded exact mean would be 2.33333325f.
      {"one two four", {1, 2, 4}, 2.33333349f},
      {"one image", {0.3f}, 0.3f},
  };
  for (const auto& c : cases) {
    const sizeInt n = static_cast<sizeInt>(c.pixelValues.size());
    stackReal<float> stack(n, 2, 2);
    for (sizeInt i = 0; i < n; ++i)
      for (sizeInt k = 0; k < 4; ++k) stack.data.data[i * 4 + k] = c.pixelValues[i];
    const auto mean = stack.stackAvg();
    EXPECT_EQ(mean.shape[0], 2) << c.name;
    EXPECT_EQ(mean.shape[1], 2) << c.name;
    for (float v : valuesOf(mean)) EXPECT_EQ(v, c.mean) << c.name;
  }
  // An empty stack averages to an image of its row and column shape filled with zeros, not NaN and
  // not an error.
  const auto empty = stackReal<float>(0, 3, 2).stackAvg();
  EXPECT_EQ(empty.shape[0], 3);
  EXPECT_EQ(empty.shape[1], 2);
  EXPECT_EQ(valuesOf(empty), std::vector<float>(6, 0.0f));
}

TEST(image2StackTest, RealImagesInArrayOrder) {
  const auto source = numberedStack(3, 2, 2);
  const imageReal<float> images[3] = {source.pieceGet(0), source.pieceGet(1), source.pieceGet(2)};
  // Images are laid end to end in array order, so rebuilding from the three pieces of a numbered
  // stack must reproduce its values.
  const auto stack = image2Stack(images, 3);
  EXPECT_EQ(stack.shape[0], 3);
  EXPECT_EQ(stack.shape[1], 2);
  EXPECT_EQ(stack.shape[2], 2);
  EXPECT_EQ(valuesOf(stack), valuesOf(source));

  const auto single = image2Stack(images[1]);
  EXPECT_EQ(single.shape[0], 1);
  EXPECT_EQ(valuesOf(single.pieceGet(0)), valuesOf(images[1]));

  // A null array with count 0 gives a default 0 x 0 x 0 stack with no values.
  const auto none = image2Stack(static_cast<const imageReal<float>*>(nullptr), 0);
  EXPECT_EQ(none.shape[0] + none.shape[1] + none.shape[2], 0);
  EXPECT_EQ(none.data.size, 0);
}

TEST(image2StackTest, RefusesMixedShapesAndOverfullImages) {
  // The real and complex forms report mixed shapes with the same message.
  const imageReal<float> mixed[3] = {imageReal<float>(2, 2), imageReal<float>(2, 2), imageReal<float>(2, 3)};
  EXPECT_EQ(thrownMessage([&] { (void)image2Stack(mixed, 3); }),
            "Error: Images in stackReal are not of the same shape!\n");
  const imageComplex mixedComplex[2] = {imageComplex(2, 2), imageComplex(3, 2)};
  EXPECT_EQ(thrownMessage([&] { (void)image2Stack(mixedComplex, 2); }),
            "Error: Images in stackReal are not of the same shape!\n");

  // The last image holds one value more than its shape: it would run past the stack.
  imageReal<float> overfull[2] = {imageReal<float>(2, 2), imageReal<float>(2, 2)};
  // Replacing data after construction keeps the 2 x 2 shape but holds 5 values; written from
  // position 4, they would end past the stack's 8 slots.
  overfull[1].data = arrayReal<float>(5);
  EXPECT_EQ(thrownMessage([&] { (void)image2Stack(overfull, 2); }), outOfRange);
  imageComplex overfullComplex(2, 2);
  overfullComplex.data = arrayComplex(5);
  EXPECT_EQ(thrownMessage([&] { (void)image2Stack(overfullComplex); }), outOfRange);

  // The count message wins even though this array would also fail the shape check.
  EXPECT_EQ(thrownMessage([&] { (void)image2Stack(mixed, -1); }), "Error: Negative image count!\n");
  EXPECT_EQ(thrownMessage([&] { (void)image2Stack(mixedComplex, -1); }), "Error: Negative image count!\n");
}

TEST(image2StackTest, ComplexImagesInArrayOrder) {
  const imageComplex images[2] = {taggedImage(2, 3, 10), taggedImage(2, 3, 20)};
  const auto stack = image2Stack(images, 2);
  EXPECT_EQ(stack.shape[0], 2);
  EXPECT_EQ(stack.shape[1], 2);
  EXPECT_EQ(stack.shape[2], 3);
  EXPECT_EQ(valuesOf(stack.pieceGet(1)), valuesOf(images[1]));
  EXPECT_EQ(valuesOf(image2Stack(images[0]).pieceGet(0)), valuesOf(images[0]));
  EXPECT_EQ(image2Stack(static_cast<const imageComplex*>(nullptr), 0).shape[0], 0);
}

TEST(stackComplexTest, ValueAccessAtFlatPositions) {
  stackComplex stack(2, 3, 4);
  const double c[2] = {1.25, -3.5};
  // Position (1, 0, 0) in a 2 x 3 x 4 stack is flat 1 * 12 = 12; (1, 2, 3) is 12 + 2 * 4 + 3 = 23,
  // the last value.
  stack.set(1, 0, 0, c);
  EXPECT_EQ(stack.data.data[12][0], 1.25);
  EXPECT_EQ(stack.data.data[12][1], -3.5);
  const complexValue v = stack.get(1, 0, 0);
  EXPECT_EQ(v[0], 1.25);
  EXPECT_EQ(v[1], -3.5);
  stack.set(1, 2, 3, c);
  EXPECT_EQ(stack.data.data[23][0], 1.25);

  struct testCase {
    sizeInt i, j, k;
  };
  // Each bad triple lands on a flat position outside 0 to 23 (24, -12 or -1), and both set and get
  // must refuse it.
  const testCase bad[] = {{2, 0, 0}, {1, 2, 4}, {0, 6, 0}, {-1, 0, 0}, {0, 0, -1}};
  for (const auto& p : bad) {
    EXPECT_EQ(thrownMessage([&] { stack.set(p.i, p.j, p.k, c); }), outOfRange);
    EXPECT_EQ(thrownMessage([&] { (void)stack.get(p.i, p.j, p.k); }), outOfRange);
  }
}

TEST(stackComplexTest, AppendGrowsToExactSizeAndChecksShape) {
  // 8 x 8 images: the first fits the initial 100 values, every later one
  // reallocates to exactly the new size.
  const sizeInt shape[3] = {0, 8, 8};
  stackComplex stack(shape);
  EXPECT_TRUE(stack.empty());
  struct step {
    sizeInt count, size;
    uint64_t capacity;
  };
  // Each step gives the image count, value count and capacity after one more append: 64 values fit
  // the 100 minimum, then 128 and 192 are allocated exactly.
  const step steps[] = {{1, 64, 100}, {2, 128, 128}, {3, 192, 192}};
  for (const auto& s : steps) {
    // The tag 1000 * count makes each appended image distinct, so the later pieceGet loop confirms
    // their order.
    stack.append(taggedImage(8, 8, 1000.0 * static_cast<double>(s.count)));
    EXPECT_EQ(stack.shape[0], s.count);
    EXPECT_EQ(stack.data.size, s.size);
    EXPECT_EQ(static_cast<uint64_t>(stack.data.capacity), s.capacity);
  }
  EXPECT_FALSE(stack.empty());
  for (sizeInt i = 0; i < 3; ++i)
    EXPECT_EQ(valuesOf(stack.pieceGet(i)), valuesOf(taggedImage(8, 8, 1000.0 * static_cast<double>(i + 1))));

  const char* shapeMessage = "Error: Input imageReal is not of the same shape of images in stackReal!\n";
  EXPECT_EQ(thrownMessage([&] { stack.append(taggedImage(8, 7, 0)); }), shapeMessage);
  // A 4 x 16 image has the same 64 values as 8 x 8 and is still refused, so append compares the
  // shape itself, not only the value count.
  EXPECT_EQ(thrownMessage([&] { stack.append(taggedImage(4, 16, 0)); }), shapeMessage);
  // The refused appends left the count and the size unchanged.
  EXPECT_EQ(stack.shape[0], 3);
  EXPECT_EQ(stack.data.size, 192);

  // A default stack has images of 0 x 0 and so refuses any image with values.
  stackComplex blank;
  EXPECT_EQ(thrownMessage([&] { blank.append(taggedImage(2, 2, 0)); }), shapeMessage);
  EXPECT_EQ(blank.shape[0], 0);
}

TEST(stackComplexTest, RemoveShrinksAboveMinimumCapacity) {
  stackComplex stack(3, 8, 8);  // 192 values, capacity 192
  for (sizeInt i = 0; i < 3; ++i) stack.pieceSet(i, taggedImage(8, 8, static_cast<double>(i)));
  struct step {
    sizeInt count, size;
    uint64_t capacity;
  };
  // Each removal drops the last image; capacity follows the size down to 128 but not below 100.
  const step steps[] = {{2, 128, 128}, {1, 64, 100}, {0, 0, 100}};
  for (const auto& s : steps) {
    stack.remove();
    EXPECT_EQ(stack.shape[0], s.count);
    EXPECT_EQ(stack.data.size, s.size);
    EXPECT_EQ(static_cast<uint64_t>(stack.data.capacity), s.capacity);
    // After each removal the former last index is out of range, while the remaining images keep
    // their values.
    EXPECT_EQ(thrownMessage([&] { (void)stack.pieceGet(s.count); }), outOfRange);
    for (sizeInt i = 0; i < s.count; ++i)
      EXPECT_EQ(valuesOf(stack.pieceGet(i)), valuesOf(taggedImage(8, 8, static_cast<double>(i))));
  }
  EXPECT_TRUE(stack.empty());
  EXPECT_EQ(thrownMessage([&] { stack.remove(); }), "Error: Stack is empty!\n");
  EXPECT_EQ(stack.shape[0], 0);
  EXPECT_EQ(stack.data.size, 0);
}

TEST(stackComplexTest, PieceSetWritesValuesWithoutComparingShapes) {
  stackComplex stack(2, 2, 3);
  // The six values go to flat positions 6 to 11 whatever the 3 x 2 shape; position 5, the end of
  // image 0, stays 0.
  stack.pieceSet(1, taggedImage(3, 2, 5));  // same value count, other shape
  EXPECT_EQ(valuesOf(stack.pieceGet(1)), valuesOf(taggedImage(2, 3, 5)));
  EXPECT_EQ(stack.data.data[5][0], 0.0);

  // The 1 x 3 image writes tag 7 plus 0, 1 and 2 to positions 0 to 2, so position 2 holds 9 and
  // position 3 keeps its 0.
  stack.pieceSet(0, taggedImage(1, 3, 7));  // fewer values: the rest stays
  EXPECT_EQ(stack.data.data[2][0], 9.0);
  EXPECT_EQ(stack.data.data[3][0], 0.0);

  struct testCase {
    sizeInt i, rows, cols;
  };
  // Refused cases: 8 values from position 6 run past 12, image indexes 2 and -1 do not exist, and
  // 16 values exceed the stack's 12.
  const testCase bad[] = {{1, 2, 4}, {2, 1, 1}, {-1, 1, 1}, {0, 4, 4}};
  for (const auto& c : bad) {
    // A copy taken before each refused call shows the stack is left untouched.
    const stackComplex before = stack;
    EXPECT_EQ(thrownMessage([&] { stack.pieceSet(c.i, taggedImage(c.rows, c.cols, 1)); }), outOfRange);
    for (sizeInt k = 0; k < stack.data.size; ++k) EXPECT_EQ(stack.data.data[k][0], before.data.data[k][0]);
  }
  EXPECT_EQ(thrownMessage([&] { (void)stack.pieceGet(2); }), outOfRange);
}

TEST(stackComplexTest, MeanAndDeepCopy) {
  const imageComplex images[2] = {taggedImage(1, 2, 1), taggedImage(1, 2, 3)};
  stackComplex stack = image2Stack(images, 2);  // (1,0) (2,-1) (3,0) (4,-1)
  // mean averages every value of the stack: real (1 + 2 + 3 + 4) / 4 = 2.5, imaginary (0 - 1 + 0 -
  // 1) / 4 = -0.5.
  const complexValue m = stack.mean();
  EXPECT_EQ(m[0], 2.5);
  EXPECT_EQ(m[1], -0.5);

  stackComplex copy(stack);
  // Changing the copy's first value must leave the original's 1.
  copy.data.data[0][0] = 99;
  EXPECT_EQ(stack.data.data[0][0], 1.0);
  stackComplex assigned;
  assigned = stack;
  EXPECT_EQ(assigned.shape[0], 2);
  EXPECT_EQ(assigned.shape[2], 2);
  EXPECT_EQ(valuesOf(assigned.pieceGet(1)), valuesOf(images[1]));
  // Self-assignment keeps the values.
  assigned = assigned;
  EXPECT_EQ(valuesOf(assigned.pieceGet(0)), valuesOf(images[0]));
}

namespace {

// Moved-from stacks are empty stacks, (0, 0, 0) without values, that take a
// later assignment of any shape.
TEST(stackMoveTest, MovedFromRealStackIsEmptyAndAssignable) {
  stackReal<float> a(3, 4, 6);
  // Flat 71 is the last of 3 * 4 * 6 = 72 values, so it is position 71 - 48 = 23 of image 2.
  a.data.data[71] = 2.5f;
  stackReal<float> b(1, 2, 2);
  b = std::move(a);
  EXPECT_EQ(b.count(), 3);
  EXPECT_EQ(b.data.data[71], 2.5f);
  // The moved-from stack must report 0 x 0 x 0 with no values.
  EXPECT_EQ(a.count(), 0);
  EXPECT_EQ(a.rows(), 0);
  EXPECT_EQ(a.cols(), 0);
  EXPECT_EQ(a.data.size, 0);
  const stackReal<float> c = b;
  // Copy-assignment into the moved-from stack must take on the full 3 x 4 x 6 shape.
  a = c;
  EXPECT_EQ(a.count(), 3);
  EXPECT_EQ(a.pieceGet(2).data.data[23], 2.5f);
  const stackReal<float> d(std::move(a));
  EXPECT_EQ(d.data.data[71], 2.5f);
  EXPECT_EQ(a.count(), 0);
  // Averaging the moved-from stack yields an image with no values.
  EXPECT_EQ(a.stackAvg().data.size, 0);
}

TEST(stackMoveTest, MovedFromComplexStackIsEmptyAndAssignable) {
  stackComplex a(3, 4, 6);
  a.data.data[71][1] = 2.5;
  stackComplex b(1, 2, 2);
  b = std::move(a);
  EXPECT_EQ(b.count(), 3);
  EXPECT_EQ(b.data.data[71][1], 2.5);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.rows(), 0);
  EXPECT_EQ(a.data.size, 0);
  const stackComplex c = b;
  a = c;
  EXPECT_EQ(a.count(), 3);
  EXPECT_EQ(a.data.data[71][1], 2.5);
  stackComplex d(std::move(a));
  EXPECT_TRUE(a.empty());
  // Removing image 2 and appending it back must restore the value at flat 71, so the moved-into
  // stack still accepts 4 x 6 images.
  d.remove();
  d.append(c.pieceGet(2));
  EXPECT_EQ(d.data.data[71][1], 2.5);
  // Move-assignment into a moved-from stack works, and the result still supports remove.
  a = std::move(d);
  a.remove();
  EXPECT_EQ(a.count(), 2);
}

}  // namespace
