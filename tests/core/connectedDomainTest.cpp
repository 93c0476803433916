#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/arrayReal.h"
#include "core/connectedDomain.h"
#include "core/imageReal.h"
#include "core/minimalStandard.h"
#include "tests/support/thrownMessage.h"

namespace {

// An integer image from rows of digits; '-' stands for -1.
imageReal<int> fromRows(const std::vector<std::string>& rows) {
  const sizeInt cols = static_cast<sizeInt>(rows.front().size());
  imageReal<int> image(static_cast<sizeInt>(rows.size()), cols);
  for (size_t i = 0; i < rows.size(); ++i)
    for (size_t j = 0; j < rows[i].size(); ++j)
      image.data.data[static_cast<sizeInt>(i) * cols + static_cast<sizeInt>(j)] =
          rows[i][j] == '-' ? -1 : rows[i][j] - '0';
  return image;
}

std::vector<int> valuesOf(const imageReal<int>& image) {
  return std::vector<int>(image.data.data.get(), image.data.data.get() + image.data.size);
}

std::vector<int> valuesOf(const arrayReal<int>& a) { return std::vector<int>(a.data.get(), a.data.get() + a.size); }

// Independent reference for the labelling of a binary image: domains by flood
// fill, and the label that each domain must carry. A domain's first pixel in
// row order has no labelled neighbour yet, so it is where the domain's first
// label is made; labels are made in row order, one at every foreground pixel
// whose row-order predecessors among its neighbours are all background.
std::vector<int> referenceLabels(const imageReal<int>& image) {
  const int64_t rows = image.shape[0];
  const int64_t cols = image.shape[1];
  auto foreground = [&](int64_t r, int64_t c) {
    return r >= 0 && r < rows && c >= 0 && c < cols && image.data.data[r * cols + c] == 1;
  };
  std::vector<int> madeBefore(static_cast<size_t>(rows * cols), 0);
  int made = 0;
  for (int64_t i = 0; i < rows; ++i)
    for (int64_t j = 0; j < cols; ++j) {
      madeBefore[i * cols + j] = made;
      if (foreground(i, j) && !foreground(i - 1, j - 1) && !foreground(i - 1, j) && !foreground(i - 1, j + 1) &&
          !foreground(i, j - 1))
        ++made;
    }
  std::vector<int> labels(static_cast<size_t>(rows * cols), 0);
  for (int64_t start = 0; start < rows * cols; ++start) {
    if (!foreground(start / cols, start % cols) || labels[start] != 0) continue;
    const int label = madeBefore[start] + 1;
    std::vector<int64_t> pending = {start};
    labels[start] = label;
    while (!pending.empty()) {
      const int64_t p = pending.back();
      pending.pop_back();
      for (int64_t dr = -1; dr <= 1; ++dr)
        for (int64_t dc = -1; dc <= 1; ++dc) {
          const int64_t r = p / cols + dr;
          const int64_t c = p % cols + dc;
          if (foreground(r, c) && labels[r * cols + c] == 0) {
            labels[r * cols + c] = label;
            pending.push_back(r * cols + c);
          }
        }
    }
  }
  return labels;
}

}  // namespace

TEST(connectedDomainTest, NeighboursClockwiseFromTheUpperLeft) {
  // Value 10 i + j at (i, j).
  imageReal<int> image(3, 3);
  for (sizeInt k = 0; k < 9; ++k) image.data.data[k] = static_cast<int>(10 * (k / 3) + k % 3);
  struct neighbourCase {
    int32_t i;
    int32_t j;
    std::vector<int> values;
  };
  const std::vector<neighbourCase> cases = {
      {0, 0, {1, 11, 10}},
      {1, 1, {0, 1, 2, 12, 22, 21, 20, 10}},
      {0, 1, {2, 12, 11, 10, 0}},
      {2, 2, {11, 12, 21}},
      {1, 0, {0, 1, 11, 21, 20}},
      // Outside the image only the neighbours inside are read.
      {-1, 0, {1, 0}},
      {3, 3, {22}},
      {5, 5, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(valuesOf(findNeighbour(image, c.i, c.j)), c.values) << c.i << "," << c.j;
}

TEST(connectedDomainTest, LabelsJoinDiagonalsAndSkipBackgroundValues) {
  struct labelCase {
    std::vector<std::string> image;
    std::vector<std::string> labels;
  };
  const std::vector<labelCase> cases = {
      {{"10", "01"}, {"10", "01"}},
      {{"01", "10"}, {"01", "10"}},
      // Only exactly 1 is foreground: 2 and -1 separate domains and get 0.
      {{"121", "000"}, {"102", "000"}},
      {{"1-1", "-00"}, {"102", "000"}},
      {{"22", "22"}, {"00", "00"}},
      {{"1"}, {"1"}},
      // Two domains side by side, then one that merges three starts.
      {{"10101", "10101", "11111"}, {"10101", "10101", "11111"}},
      {{"1001", "1001", "0000", "0110"}, {"1002", "1002", "0000", "0330"}},
  };
  for (size_t k = 0; k < cases.size(); ++k)
    EXPECT_EQ(valuesOf(connectDomainTwoPass(fromRows(cases[k].image))), valuesOf(fromRows(cases[k].labels)))
        << "case " << k;
}

TEST(connectedDomainTest, DomainsJoinedLateKeepOneLabel) {
  // Every foreground pixel is connected through the bridge at (3, 3). The
  // first pass makes the label pairs {1, 2} and {3, 4}; the bridge joins 1 and
  // 3, which must carry 4 along as well.
  const imageReal<int> bridged = fromRows({"1010101", "1010101", "1110111", "0001000"});
  EXPECT_EQ(valuesOf(connectDomainTwoPass(bridged)), valuesOf(fromRows({"1010101", "1010101", "1110111", "0001000"})));

  // A U whose arms meet only in the bottom row.
  const imageReal<int> u = fromRows({"1000001", "1000001", "1000011", "1111110"});
  EXPECT_EQ(valuesOf(connectDomainTwoPass(u)), valuesOf(u));

  // A comb of four teeth whose joins come one after another.
  const imageReal<int> comb = fromRows({"1010101", "1010101", "1111111"});
  EXPECT_EQ(valuesOf(connectDomainTwoPass(comb)), valuesOf(comb));

  const imageReal<int> input = bridged;
  EXPECT_EQ(valuesOf(bridged), valuesOf(input));
}

TEST(connectedDomainTest, LabelsMatchAFloodFillOnIrregularImages) {
  minimalStandard generator(12345);
  for (int density : {25, 45, 55, 70}) {
    for (const auto& shape : std::vector<std::pair<sizeInt, sizeInt>>{{17, 23}, {31, 9}, {1, 40}, {40, 1}}) {
      imageReal<int> image(shape.first, shape.second);
      // Mostly 0 and 1, with some other background values.
      for (sizeInt k = 0; k < image.data.size; ++k) {
        const int roll = static_cast<int>(generator.next() % 100);
        image.data.data[k] = roll < density ? 1 : (roll % 7 == 0 ? 2 : 0);
      }
      EXPECT_EQ(valuesOf(connectDomainTwoPass(image)), referenceLabels(image))
          << "density " << density << ", shape " << shape.first << "x" << shape.second;
    }
  }
}

TEST(connectedDomainTest, LargestDomainPrefersTheEarlierOfEqualDomains) {
  // Two domains of 5 pixels: the one with the smaller label wins.
  EXPECT_EQ(valuesOf(largestDomain(fromRows({"11000", "11000", "10011", "00011", "00001"}))),
            valuesOf(fromRows({"11000", "11000", "10000", "00000", "00000"})));
  // A later, larger domain replaces an earlier one.
  EXPECT_EQ(valuesOf(largestDomain(fromRows({"10011", "00011", "00001"}))),
            valuesOf(fromRows({"00011", "00011", "00001"})));
  // Without foreground nothing is chosen.
  EXPECT_EQ(valuesOf(largestDomain(fromRows({"000", "020", "0-0"}))), std::vector<int>(9, 0));
  const imageReal<int> empty(0, 4);
  EXPECT_EQ(largestDomain(empty).data.size, 0);
}

TEST(connectedDomainTest, LargestDomainCountsADomainJoinedLateAsOne) {
  // The comb on the left (31 pixels) is joined by the bridge in the last row;
  // counted in two parts (25 and 6) it would lose to the block of 28 pixels.
  const std::vector<std::string> rows = {
      "101010101111", "101010101111", "101010101111", "101010101111",
      "101010101111", "101010101111", "111011101111", "000100000000",
  };
  std::vector<std::string> comb;
  for (const auto& row : rows) comb.push_back(row.substr(0, 8) + "0000");
  EXPECT_EQ(valuesOf(largestDomain(fromRows(rows))), valuesOf(fromRows(comb)));
}

TEST(connectedDomainTest, RefusesDataThatDoesNotHoldTheShape) {
  imageReal<int> image(3, 3);
  image.data = arrayReal<int>(4);
  EXPECT_EQ(thrownMessage([&] { findNeighbour(image, 1, 1); }), "Error: Data and shape are not matched!\n");
  EXPECT_EQ(thrownMessage([&] { connectDomainTwoPass(image); }), "Error: Data and shape are not matched!\n");
  EXPECT_EQ(thrownMessage([&] { largestDomain(image); }), "Error: Data and shape are not matched!\n");
}
