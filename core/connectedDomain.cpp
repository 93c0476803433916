#include "core/connectedDomain.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/baseException.h"
#include "core/imageDataCheck.h"

namespace {

// Neighbour offsets (row, column), clockwise from the upper left.
constexpr int64_t neighbourOffsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}};

// Of those, the ones that come before a pixel in row-major order: while the
// first pass labels a pixel, only these can hold a label yet.
constexpr int64_t earlierOffsets[4][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}};

bool inside(int64_t r, int64_t c, int64_t rows, int64_t cols) { return r >= 0 && r < rows && c >= 0 && c < cols; }

// Equivalent labels as a forest whose root is always the smallest label of
// its tree, so that merging two domains keeps the smaller label.
class labelForest {
public:
  int32_t add() {
    if (parent.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
      throw baseException("Error: Too many connected domains for 32-bit labels!");
    const int32_t label = static_cast<int32_t>(parent.size());
    parent.push_back(label);
    return label;
  }

  int32_t root(int32_t label) {
    while (parent[label] != label) {
      parent[label] = parent[parent[label]];
      label = parent[label];
    }
    return label;
  }

  void merge(int32_t a, int32_t b) {
    const int32_t ra = root(a);
    const int32_t rb = root(b);
    if (ra < rb) parent[rb] = ra;
    if (rb < ra) parent[ra] = rb;
  }

private:
  std::vector<int32_t> parent{0};  // label 0 is background and never used
};

void checkImage(const imageReal<int>& image) {
  if (!dataHoldsShape(image)) throw baseException("Error: Data and shape are not matched!");
}

}  // namespace

template <>
arrayReal<int> findNeighbour<int>(const imageReal<int>& image, int32_t i, int32_t j) {
  checkImage(image);
  const int64_t rows = image.shape[0];
  const int64_t cols = image.shape[1];
  arrayReal<int> values;
  for (const auto& offset : neighbourOffsets) {
    const int64_t r = static_cast<int64_t>(i) + offset[0];
    const int64_t c = static_cast<int64_t>(j) + offset[1];
    if (inside(r, c, rows, cols)) values.append(image.data.data[r * cols + c]);
  }
  return values;
}

template <>
imageReal<int> connectDomainTwoPass<int>(const imageReal<int>& image) {
  checkImage(image);
  const int64_t rows = image.shape[0];
  const int64_t cols = image.shape[1];
  const int* in = image.data.data.get();
  imageReal<int> result(image.shape);
  int* labels = result.data.data.get();
  labelForest forest;

  for (int64_t i = 0; i < rows; ++i)
    for (int64_t j = 0; j < cols; ++j) {
      if (in[i * cols + j] != 1) continue;
      int32_t seen[4];
      int count = 0;
      for (const auto& offset : earlierOffsets) {
        const int64_t r = i + offset[0];
        const int64_t c = j + offset[1];
        if (inside(r, c, rows, cols) && labels[r * cols + c] != 0) seen[count++] = labels[r * cols + c];
      }
      // A pixel without labelled neighbours (also a lone pixel, which has no
      // neighbours at all) starts a domain.
      if (count == 0) {
        labels[i * cols + j] = forest.add();
        continue;
      }
      const int32_t smallest = *std::min_element(seen, seen + count);
      labels[i * cols + j] = smallest;
      for (int k = 0; k < count; ++k) forest.merge(seen[k], smallest);
    }

  for (int64_t k = 0; k < rows * cols; ++k)
    if (labels[k] != 0) labels[k] = forest.root(labels[k]);
  return result;
}

template <>
imageReal<int> largestDomain<int>(const imageReal<int>& image) {
  const imageReal<int> labels = connectDomainTwoPass(image);
  const int* values = labels.data.data.get();
  const sizeInt count = labels.shape[0] * labels.shape[1];
  const int largestLabel = count == 0 ? 0 : *std::max_element(values, values + count);
  std::vector<int64_t> pixels(static_cast<size_t>(largestLabel) + 1, 0);
  for (sizeInt k = 0; k < count; ++k) ++pixels[values[k]];

  // Ascending labels, replaced only by a strictly larger count: the smaller
  // label wins a tie. Without foreground no label is chosen.
  int chosen = 0;
  int64_t most = 0;
  for (int label = 1; label <= largestLabel; ++label)
    if (pixels[label] > most) {
      most = pixels[label];
      chosen = label;
    }

  imageReal<int> result(labels.shape);
  if (chosen == 0) return result;
  for (sizeInt k = 0; k < count; ++k) result.data.data[k] = values[k] == chosen ? 1 : 0;
  return result;
}
