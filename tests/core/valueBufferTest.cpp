#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/arrayComplex.h"
#include "core/arrayReal.h"
#include "core/valueBuffer.h"

namespace {

// The huge-page advice may only change how pages are supplied: values already
// written stay, whatever the start and length of the range.
TEST(valueBufferTest, adviceKeepsTheValuesOfAnyRange) {
  const size_t bytes = (size_t(20) << 20) + 12345;
  std::vector<unsigned char> block(bytes + 64);
  for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<unsigned char>(k * 131 + 7);
  const std::vector<unsigned char> before = block;
  struct range {
    size_t offset;
    size_t length;
  };
  // Unaligned starts and ends, a range too short to hold a huge page, none.
  const range ranges[] = {{3, bytes}, {0, bytes + 64}, {17, 4096}, {5, 0}};
  for (const range& r : ranges) {
    adviseHugePages(block.data() + r.offset, r.length);
    EXPECT_EQ(block, before) << "offset " << r.offset << " length " << r.length;
  }
}

// Large buffers take the advised path; the containers' own rules still hold
// there: the size constructor fills with zeros, copies are deep and exact.
TEST(valueBufferTest, largeArraysKeepFillCopyAndCapacityRules) {
  const sizeInt n = static_cast<sizeInt>(hugePageMinBytes / sizeof(float)) + 1001;
  arrayReal<float> zeros(n);
  EXPECT_EQ(zeros.capacity, static_cast<capacityInt>(n));
  sizeInt nonZero = 0;
  for (sizeInt k = 0; k < n; ++k) nonZero += zeros.data[k] != 0.0f;
  EXPECT_EQ(nonZero, 0);

  for (sizeInt k = 0; k < n; ++k) zeros.data[k] = static_cast<float>(k % 977);
  const arrayReal<float> copy(zeros);
  EXPECT_NE(copy.data.get(), zeros.data.get());
  EXPECT_EQ(std::memcmp(copy.data.get(), zeros.data.get(), sizeof(float) * static_cast<size_t>(n)), 0);

  arrayReal<float> grown(copy);
  grown.append(5.0f);  // beyond the capacity: exactly one more
  EXPECT_EQ(grown.capacity, static_cast<capacityInt>(n) + 1);
  EXPECT_EQ(grown.data[n], 5.0f);
  EXPECT_EQ(grown.data[n - 1], copy.data[n - 1]);

  const sizeInt pairs = static_cast<sizeInt>(hugePageMinBytes / sizeof(complexPair)) + 3;
  const arrayComplex complexZeros(pairs);
  EXPECT_EQ(complexZeros.capacity, static_cast<capacityInt>(pairs));
  sizeInt nonZeroPairs = 0;
  for (sizeInt k = 0; k < pairs; ++k) nonZeroPairs += complexZeros.data[k][0] != 0.0 || complexZeros.data[k][1] != 0.0;
  EXPECT_EQ(nonZeroPairs, 0);
}

}  // namespace
