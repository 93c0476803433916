/*
 * Pins down how arrayReal and arrayComplex behave, together with baseException. Capacity never
 * drops below 100 and grows to exactly the size beyond it. Assignment follows two rules, chosen by
 * whether the sizes match. Range checks throw with fixed messages, arithmetic runs in the common
 * type, and division by zero gives infinity. A moved-from array stays usable. thrownMessage reads
 * the message that a call throws, which the baseException tests show is written when the exception
 * is built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <string>

#include "core/arrayComplex.h"
#include "core/arrayReal.h"
#include "core/mathConstants.h"
#include "tests/support/thrownMessage.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// Starts from an empty array and appends each (real, imaginary) pair in order, so the size equals
// the length of the list.
arrayComplex complexOf(std::initializer_list<std::pair<double, double>> values) {
  arrayComplex a;
  for (const auto& [re, im] : values) {
    const double c[2] = {re, im};
    a.append(c);
  }
  return a;
}

}  // namespace

// The message goes to standard error in the constructor, with a newline added; nothing is thrown
// here, so no handler can be the source.
TEST(baseExceptionTest, ReportsOnConstructionNotOnThrow) {
  testing::internal::CaptureStderr();
  baseException e("Error: Something failed!");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Something failed!\n");
  EXPECT_EQ(e.message, "Error: Something failed!");
}

// The inner catch for std::exception must miss, so the exception reaches the outer handler;
// standard error is captured only to keep the constructor's message out of the log.
TEST(baseExceptionTest, IsNotCaughtAsStandardException) {
  testing::internal::CaptureStderr();
  bool caughtAsStd = false;
  bool caughtAsBase = false;
  try {
    try {
      throw baseException("Error: Boom!");
    } catch (const std::exception&) {
      caughtAsStd = true;
    }
  } catch (const baseException&) {
    caughtAsBase = true;
  }
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(caughtAsStd);
  EXPECT_TRUE(caughtAsBase);
}

// Capacity is the larger of the size and 100: sizes 0, 1 and 100 get 100, 250 gets 250; every
// element starts at zero in both array kinds.
TEST(arrayCapacityTest, ConstructorsFollowTheMinimumCapacity) {
  struct Case {
    sizeInt n;
    uint64_t capacity;
  } cases[] = {{0, 100}, {1, 100}, {100, 100}, {250, 250}};
  for (const auto& c : cases) {
    arrayReal<float> r(c.n);
    arrayComplex z(c.n);
    EXPECT_EQ(r.size, c.n);
    EXPECT_EQ(static_cast<uint64_t>(r.capacity), c.capacity);
    EXPECT_EQ(z.size, c.n);
    EXPECT_EQ(static_cast<uint64_t>(z.capacity), c.capacity);
    for (sizeInt k = 0; k < c.n; ++k) {
      EXPECT_EQ(r.data[k], 0.0f);
      EXPECT_EQ(z.data[k][0], 0.0);
      EXPECT_EQ(z.data[k][1], 0.0);
    }
  }
}

// Past 100, each append grows the capacity by exactly one, so 101 appends give capacity 101 and
// 102 give 102. A real value appended to a complex array gets imaginary part 0.
TEST(arrayCapacityTest, AppendGrowsToExactSizeBeyondOneHundred) {
  arrayReal<int32_t> r;
  arrayComplex z;
  const double* before = &z.data[0][0];
  for (int k = 0; k < 100; ++k) {
    r.append(k);
    z.append(static_cast<double>(k));
  }
  EXPECT_EQ(&z.data[0][0], before);  // no reallocation within the first 100
  EXPECT_EQ(static_cast<int64_t>(r.capacity), 100);
  for (int extra = 1; extra <= 2; ++extra) {
    r.append(1000 + extra);
    z.append(1000.0 + extra);
    EXPECT_EQ(r.size, 100 + extra);
    EXPECT_EQ(static_cast<int64_t>(r.capacity), 100 + extra);
    EXPECT_EQ(z.size, 100 + extra);
    EXPECT_EQ(static_cast<int64_t>(z.capacity), 100 + extra);
  }
  EXPECT_EQ(r.data[0], 0);
  EXPECT_EQ(r.data[99], 99);
  EXPECT_EQ(r.data[101], 1002);
  EXPECT_EQ(z.data[100][0], 1001.0);
  EXPECT_EQ(z.data[100][1], 0.0);
}

// remove drops the last element. Capacity follows the size down only while the size stays at or
// above 100: 101 gives 100 and 150 gives 149, but 50 keeps 100. An empty array throws and keeps
// size 0.
TEST(arrayCapacityTest, RemoveShrinksOnlyAboveOneHundred) {
  arrayComplex big(101);
  big.remove();
  EXPECT_EQ(big.size, 100);
  EXPECT_EQ(static_cast<int64_t>(big.capacity), 100);

  arrayComplex mid(150);
  mid.remove();
  EXPECT_EQ(mid.size, 149);
  EXPECT_EQ(static_cast<int64_t>(mid.capacity), 149);

  arrayComplex small(50);
  small.remove();
  EXPECT_EQ(small.size, 49);
  EXPECT_EQ(static_cast<int64_t>(small.capacity), 100);

  arrayComplex none;
  EXPECT_EQ(thrownMessage([&] { none.remove(); }), "Error: Array is empty!\n");
  EXPECT_EQ(none.size, 0);
}

// With equal sizes the values are copied into the existing buffer, so the destination's pointer
// and capacity stay. With different sizes the destination takes the source's size and capacity:
// from 5 elements it gets capacity 100, and from 250 it gets 250.
TEST(arrayCapacityTest, AssignmentRule) {
  arrayReal<float> source(5);
  source.data[4] = 7.0f;

  // Equal sizes: the destination keeps its buffer and capacity.
  arrayReal<float> keep = arrayReal<float>(300);
  keep.append(1.0f);  // 301 elements, capacity 301
  arrayReal<float> sized301(301);
  sized301.data[300] = 5.0f;
  const float* buffer = keep.data.get();
  keep = sized301;
  EXPECT_EQ(keep.data.get(), buffer);
  EXPECT_EQ(static_cast<int64_t>(keep.capacity), 301);
  EXPECT_EQ(keep.data[300], 5.0f);

  // Different sizes: the destination takes the source's size and capacity.
  arrayReal<float> seven(7);
  arrayReal<float> wide(250);
  seven = wide;
  EXPECT_EQ(seven.size, 250);
  EXPECT_EQ(static_cast<int64_t>(seven.capacity), 250);
  arrayReal<float> seven2(7);
  seven2 = source;
  EXPECT_EQ(seven2.size, 5);
  EXPECT_EQ(static_cast<int64_t>(seven2.capacity), 100);
  EXPECT_EQ(seven2.data[4], 7.0f);

  // Self-assignment changes nothing.
  arrayReal<float>& alias = source;
  source = alias;
  EXPECT_EQ(source.size, 5);
  EXPECT_EQ(source.data[4], 7.0f);

  // Copies are deep.
  arrayReal<float> copy(source);
  copy.data[4] = 1.0f;
  EXPECT_EQ(source.data[4], 7.0f);
}

// The same rule holds for complex arrays: equal sizes of 121 keep the destination's buffer, while
// a 3-element destination takes size and capacity 121.
TEST(arrayCapacityTest, ComplexAssignmentKeepsEqualSizedBuffer) {
  arrayComplex destination(120);
  destination.append(1.0);  // 121 elements, capacity 121
  arrayComplex source(121);
  source.data[120][1] = 4.0;
  const complexPair* buffer = destination.data.get();
  destination = source;
  EXPECT_EQ(destination.data.get(), buffer);
  EXPECT_EQ(destination.data[120][1], 4.0);

  arrayComplex other(3);
  other = source;
  EXPECT_EQ(other.size, 121);
  EXPECT_EQ(static_cast<int64_t>(other.capacity), 121);
}

// Only start plus count running past the size throws. On 10 elements, get(6, 4) ends at index 9
// and passes, while get(6, 5) would need index 10 and throws. The returned slice has capacity 100,
// and set(7, three values) writes indices 7 to 9 and leaves index 6 alone.
TEST(arrayRangeTest, GetAndSetCheckOnlyTheUpperEnd) {
  arrayReal<float> r(10);
  for (int k = 0; k < 10; ++k) r.data[k] = static_cast<float>(k);
  arrayReal<float> tail = r.get(6, 4);
  EXPECT_EQ(tail.size, 4);
  EXPECT_EQ(static_cast<int64_t>(tail.capacity), 100);
  EXPECT_EQ(tail.data[0], 6.0f);
  EXPECT_EQ(tail.data[3], 9.0f);
  EXPECT_EQ(thrownMessage([&] { r.get(6, 5); }), "Error: Index out of range!\n");
  EXPECT_EQ(thrownMessage([&] { r.set(8, arrayReal<float>(3)); }), "Error: Index out of range!\n");
  r.set(7, arrayReal<float>(3));
  EXPECT_EQ(r.data[6], 6.0f);
  EXPECT_EQ(r.data[9], 0.0f);

  arrayComplex z(4);
  EXPECT_EQ(z.get(1, 3).size, 3);
  EXPECT_EQ(thrownMessage([&] { z.get(1, 4); }), "Error: Index out of range!\n");
  const double c[2] = {1.0, 2.0};
  EXPECT_EQ(thrownMessage([&] { z.set(4, c); }), "Error: Index out of range!\n");
  z.set(3, c);
  EXPECT_EQ(z.data[3][1], 2.0);
  EXPECT_EQ(thrownMessage([&] { z.set(2, arrayComplex(3)); }), "Error: Index out of range!\n");
}

// Negative positions and counts get the range message, while a negative size in the constructor
// has its own message.
TEST(arrayRangeTest, NegativePositionsAndCountsAreRefused) {
  arrayReal<float> r(10);
  EXPECT_EQ(thrownMessage([&] { r.get(-1, 2); }), "Error: Index out of range!\n");
  EXPECT_EQ(thrownMessage([&] { r.get(2, -1); }), "Error: Index out of range!\n");
  EXPECT_EQ(thrownMessage([&] { r.set(-1, arrayReal<float>(2)); }), "Error: Index out of range!\n");
  EXPECT_EQ(thrownMessage([] { arrayReal<double> bad(-5); }), "Error: Negative array size!\n");
  EXPECT_EQ(thrownMessage([] { arrayComplex bad(-5); }), "Error: Negative array size!\n");
}

// Each value stays at its first position: 3,1,3,2,1 gives 3,1,2.
TEST(arrayRealTest, UniqueKeepsFirstAppearanceOrder) {
  arrayReal<int32_t> r;
  for (int v : {3, 1, 3, 2, 1}) r.append(v);
  arrayReal<int32_t> u = r.unique();
  ASSERT_EQ(u.size, 3);
  EXPECT_EQ(u.data[0], 3);
  EXPECT_EQ(u.data[1], 1);
  EXPECT_EQ(u.data[2], 2);
  EXPECT_EQ(static_cast<int64_t>(u.capacity), 100);
}

// The result keeps the left array's type, while the work is done in the common type. A float times
// an int stays float, but a float times a double scalar is formed in double and rounded once to
// float.
TEST(arrayRealTest, MixedTypesComputeInTheCommonType) {
  arrayReal<float> f(1);
  f.data[0] = 0.1f;
  arrayReal<int32_t> i(1);
  i.data[0] = 3;
  // float * int: computed in float.
  EXPECT_EQ((f * i).data[0], 0.1f * 3.0f);
  // float * double scalar: double product rounded to float.
  EXPECT_EQ((f * 3.0).data[0], static_cast<float>(static_cast<double>(0.1f) * 3.0));
  // For this value the double product rounded once differs from a float product.
  const float value = 0.149999991f;
  arrayReal<float> h(1);
  h.data[0] = value;
  EXPECT_EQ((h * 0.7).data[0], static_cast<float>(static_cast<double>(value) * 0.7));
  // For this value the two rounding paths give different floats, so this inequality shows the
  // double path is the one used.
  EXPECT_NE((h * 0.7).data[0], value * 0.7f);
  // float / int: float quotient.
  EXPECT_EQ((f / 3).data[0], 0.1f / 3.0f);
  arrayReal<double> d(1);
  d.data[0] = 1.0;
  EXPECT_EQ((d / 3.0).data[0], 1.0 / 3.0);
  EXPECT_EQ((d - d).data[0], 0.0);
  arrayReal<float> g(1);
  g.data[0] = 0.2f;
  EXPECT_EQ((f + g).data[0], 0.1f + 0.2f);
  EXPECT_EQ(thrownMessage([&] { (void)(arrayReal<float>(3) + arrayReal<float>(4)); }),
            "Error: Two arrays are not of the same shape!\n");
}

// Any zero scalar, positive or negative, gives +infinity in every element, even for a negative
// value, zero or NaN, where IEEE division would give -inf or NaN. An int zero divisor does the
// same for floats.
TEST(arrayRealTest, DivisionByZeroGivesInfinityWhateverTheValue) {
  arrayReal<double> d(3);
  d.data[0] = -2.0;
  d.data[1] = 0.0;
  d.data[2] = std::nan("");
  for (double zero : {0.0, -0.0}) {
    arrayReal<double> q = d / zero;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(q.data[k], inf);
  }
  arrayReal<float> f(2);
  f.data[0] = -1.0f;
  arrayReal<float> q = f / 0;
  EXPECT_EQ(q.data[0], std::numeric_limits<float>::infinity());
  EXPECT_EQ(q.data[1], std::numeric_limits<float>::infinity());
}

// A real scalar is added to or subtracted from the real part only, but multiplies or divides both
// parts; a complex scalar works as a complex number, and dividing the product back recovers 1+2i
// up to rounding.
TEST(arrayComplexTest, ScalarAndComplexArithmetic) {
  arrayComplex a = complexOf({{1, 2}});
  struct Case {
    arrayComplex result;
    double re, im;
  } cases[] = {
      {a + 5.0, 6, 2},
      {a - 5.0, -4, 2},
      {a * 2.0, 2, 4},
      {a / 2.0, 0.5, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result.data[0][0], c.re);
    EXPECT_EQ(c.result.data[0][1], c.im);
  }
  const double c34[2] = {3, 4};
  arrayComplex p = a * c34;  // (1+2i)(3+4i) = -5 + 10i
  EXPECT_EQ(p.data[0][0], -5.0);
  EXPECT_EQ(p.data[0][1], 10.0);
  arrayComplex q = p / c34;
  EXPECT_DOUBLE_EQ(q.data[0][0], 1.0);
  EXPECT_DOUBLE_EQ(q.data[0][1], 2.0);
  arrayComplex s = a + c34;
  EXPECT_EQ(s.data[0][0], 4.0);
  EXPECT_EQ(s.data[0][1], 6.0);
  arrayComplex e = (a * a) / a;
  EXPECT_DOUBLE_EQ(e.data[0][0], 1.0);
  EXPECT_DOUBLE_EQ(e.data[0][1], 2.0);
  EXPECT_EQ(thrownMessage([&] { (void)(a * arrayComplex(2)); }), "Error: Two arrays are not of the same shape!\n");
}

// A zero scalar or a zero complex pair sets both parts to +infinity, even for the 0+0i element.
TEST(arrayComplexTest, TheTwoDivisionsDifferAtZero) {
  arrayComplex a = complexOf({{1, 1}, {0, 0}});
  const double zero[2] = {0, 0};
  for (const arrayComplex& q : {a / 0.0, a / -0.0, a / zero}) {
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(q.data[k][0], inf);
      EXPECT_EQ(q.data[k][1], inf);
    }
  }
  // Dividing by an array of zeros instead sets the real part to infinity and the imaginary part to
  // 0.
  arrayComplex byArray = a / arrayComplex(2);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(byArray.data[k][0], inf);
    EXPECT_EQ(byArray.data[k][1], 0.0);
  }
  arrayComplex nanDivisor = complexOf({{std::nan(""), 0}, {1, 0}});
  // A NaN divisor is not treated as zero, so the NaN passes through.
  EXPECT_TRUE(std::isnan((a / nanDivisor).data[0][0]));
}

// sum adds the parts separately; an empty array gives 0 for both sum and mean rather than dividing
// by zero.
TEST(arrayComplexTest, SumMeanAndConversions) {
  arrayComplex a = complexOf({{1, 1}, {2, 2}, {3, 3}});
  complexValue s = a.sum();
  EXPECT_EQ(s[0], 6.0);
  EXPECT_EQ(s[1], 6.0);
  complexValue m = a.mean();
  // Each term is divided before it is added.
  EXPECT_EQ(m[0], 1.0 / 3.0 + 2.0 / 3.0 + 3.0 / 3.0);
  EXPECT_EQ(m[1], m[0]);
  arrayComplex none;
  EXPECT_EQ(none.sum()[0], 0.0);
  EXPECT_EQ(none.mean()[0], 0.0);
  EXPECT_EQ(none.mean()[1], 0.0);
  EXPECT_TRUE(none.empty());

  arrayComplex b = complexOf({{3, -4}});
  EXPECT_EQ(b.abs().data[0], 5.0);
  EXPECT_EQ(b.angle().data[0], std::atan2(-4.0, 3.0));
  EXPECT_EQ(b.real().data[0], 3.0);
  EXPECT_EQ(b.imag().data[0], -4.0);
  EXPECT_EQ(b.conj().data[0][1], 4.0);
  complexValue one = b[0];
  EXPECT_EQ(one[0], 3.0);
  EXPECT_EQ(b.get(0)[1], -4.0);
}

// Only a real part equal to +infinity gives 0; -inf, NaN and an infinite imaginary part all count
// as not infinite.
TEST(arrayComplexTest, IsNotInfLooksOnlyAtPositiveRealInfinity) {
  arrayComplex a = complexOf({{inf, 0}, {-inf, 0}, {std::nan(""), 0}, {1, inf}});
  arrayReal<int32_t> flags = a.isNotInf();
  const int32_t expected[] = {0, 1, 1, 1};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(flags.data[k], expected[k]);
}

// The format is "c", a tab, then each element as real and signed imaginary plus "i" and a space,
// then a newline. Six significant digits are used, so 0.1234567 prints as 0.123457; a NaN
// imaginary part gets no sign.
TEST(arrayComplexTest, PrintFormat) {
  struct Case {
    arrayComplex values;
    std::string text;
  } cases[] = {
      {complexOf({{1, 2}, {3, -4}}), "c\t1+2i 3-4i \n"},
      {arrayComplex(), "c\t\n"},
      {complexOf({{0.1234567, std::nan("")}}), "c\t0.123457nani \n"},
      {complexOf({{1e-7, 1234567.0}}), "c\t1e-07+1.23457e+06i \n"},
  };
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    c.values.print();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
  }
}

// bind forms m cos p + i m sin p. The real part for pi/2 is tiny but not zero, so it is compared
// with cos of the same stored phase. Arrays of different sizes throw.
TEST(arrayComplexTest, BindBuildsFromMagnitudesAndPhases) {
  arrayReal<double> m(2);
  arrayReal<double> p(2);
  m.data[0] = 2.0;
  p.data[0] = 0.0;
  m.data[1] = 1.0;
  p.data[1] = pi / 2;
  arrayComplex z = bind(m, p);
  EXPECT_EQ(z.data[0][0], 2.0);
  EXPECT_EQ(z.data[0][1], 0.0);
  EXPECT_EQ(z.data[1][0], std::cos(p.data[1]));
  EXPECT_EQ(z.data[1][1], 1.0);
  EXPECT_EQ(thrownMessage([&] { bind(m, arrayReal<double>(1)); }), "Error: Two arrays are not of the same shape!\n");
}

namespace {

// A moved-from array is a valid empty one: size 0, at least the minimum
// capacity and a buffer that holds it, so that it can be assigned (by either
// assignment rule) and appended to again. An array left with its old size
// and no buffer took the next same-size copy through a null pointer.
template <typename A, typename V>
void expectMovedFromIsEmpty(const std::function<A(sizeInt)>& make, const std::function<V(const A&, sizeInt)>& at) {
  // Each pass moves a 7-element array out of a, first by assignment into a 3-element b and then by
  // construction, before reusing a.
  for (const bool construct : {false, true}) {
    SCOPED_TRACE(construct ? "move construction" : "move assignment");
    A a = make(7);
    A b = make(3);
    if (construct) {
      A moved(std::move(a));
      b = moved;
    } else {
      b = std::move(a);
    }
    ASSERT_EQ(b.size, 7);
    EXPECT_EQ(at(b, 6), at(make(7), 6));
    // The source must report size 0 rather than its old size of 7.
    EXPECT_EQ(a.size, 0);
    EXPECT_GE(static_cast<int64_t>(a.capacity), 100);
    ASSERT_NE(a.data, nullptr);
    const A c = make(7);
    a = c;  // the assignment rule of two sizes that differ
    ASSERT_EQ(a.size, 7);
    EXPECT_EQ(at(a, 6), at(c, 6));
    A d = make(7);
    d = std::move(a);  // equal sizes: the values are copied, the source emptied
    EXPECT_EQ(a.size, 0);
    // Two size-0 assignments in a row take the equal-size rule on the moved-from buffer.
    a = make(0);
    a = make(0);
    EXPECT_EQ(a.size, 0);
  }
}

TEST(arrayMoveTest, MovedFromRealArrayIsAValidEmptyArray) {
  const std::function<arrayReal<float>(sizeInt)> make = [](sizeInt n) {
    arrayReal<float> a(n);
    for (sizeInt k = 0; k < n; ++k) a.data[k] = static_cast<float>(k + 1);
    return a;
  };
  const std::function<float(const arrayReal<float>&, sizeInt)> at = [](const arrayReal<float>& a, sizeInt k) {
    return a.data[k];
  };
  expectMovedFromIsEmpty(make, at);
  arrayReal<int32_t> a(5);
  const arrayReal<int32_t> b = std::move(a);
  // 150 appends after the move take the source past the minimum capacity and through the growth
  // path.
  for (int k = 0; k < 150; ++k) a.append(k);
  EXPECT_EQ(a.size, 150);
  EXPECT_EQ(a.data[149], 149);
  EXPECT_EQ(b.size, 5);
}

TEST(arrayMoveTest, MovedFromComplexArrayIsAValidEmptyArray) {
  const std::function<arrayComplex(sizeInt)> make = [](sizeInt n) {
    arrayComplex a(n);
    for (sizeInt k = 0; k < n; ++k) a.data[k][1] = static_cast<double>(k + 1);
    return a;
  };
  const std::function<double(const arrayComplex&, sizeInt)> at = [](const arrayComplex& a, sizeInt k) {
    return a.data[k][1];
  };
  expectMovedFromIsEmpty(make, at);
  arrayComplex a(5);
  const arrayComplex b = std::move(a);
  for (int k = 0; k < 150; ++k) a.append(static_cast<double>(k));
  EXPECT_EQ(a.size, 150);
  a.remove();
  EXPECT_EQ(a.size, 149);
  // Moving from an array that was grown and then shrunk leaves it empty, and c keeps its 149
  // elements.
  const arrayComplex c(std::move(a));
  EXPECT_EQ(c.size, 149);
  EXPECT_TRUE(a.empty());
}

}  // namespace
