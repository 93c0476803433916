#include "core/complexSampling.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/complexDataCheck.h"

namespace {

// Floor or ceiling of a position as a pixel index. A position that is not a
// number, or lies so far out that no image reaches it, maps to an index that
// stays outside every image also after adding 1; the conversion never
// overflows.
inline int64_t pixelIndex(float whole) {
  constexpr float farOut = 4.0e18f;  // beyond any row or column count that data can hold
  if (std::isnan(whole) || whole <= -farOut) return -2;
  if (whole >= farOut) return static_cast<int64_t>(farOut);
  return static_cast<int64_t>(whole);
}

inline bool inImage(const imageComplex& image, int64_t r, int64_t c) {
  return r >= 0 && r < image.shape[0] && c >= 0 && c < image.shape[1];
}

inline const complexPair& pixelAt(const imageComplex& image, int64_t r, int64_t c) {
  return image.data.data[r * image.shape[1] + c];
}

struct pairValue {
  double re;
  double im;
};

inline pairValue combine(const pairValue& a, double wa, const pairValue& b, double wb) {
  return {a.re * wa + b.re * wb, a.im * wa + b.im * wb};
}

}  // namespace

complexValue interBiLinear(const imageComplex& image, float x, float y) {
  checkComplexDataHoldsShape(image);
  const int64_t i0 = pixelIndex(std::floor(x));
  const int64_t j0 = pixelIndex(std::floor(y));
  const int64_t i1 = i0 + 1;
  const int64_t j1 = j0 + 1;

  // N00, N01, N10, N11; a neighbour outside the image gets the missing marker
  // (+infinity, 0), so one test decides validity for both kinds of missing.
  const int64_t rowOf[4] = {i0, i0, i1, i1};
  const int64_t colOf[4] = {j0, j1, j0, j1};
  arrayComplex neighbours;
  for (int k = 0; k < 4; ++k) {
    if (inImage(image, rowOf[k], colOf[k]))
      neighbours.append(pixelAt(image, rowOf[k], colOf[k]));
    else
      neighbours.append(std::numeric_limits<double>::infinity());
  }
  const arrayReal<int32_t> valid = neighbours.isNotInf();
  const pairValue n[4] = {{neighbours.data[0][0], neighbours.data[0][1]},
                          {neighbours.data[1][0], neighbours.data[1][1]},
                          {neighbours.data[2][0], neighbours.data[2][1]},
                          {neighbours.data[3][0], neighbours.data[3][1]}};

  const double wr0 = static_cast<float>(i1) - x;
  const double wr1 = x - static_cast<float>(i0);
  const double wc0 = static_cast<float>(j1) - y;
  const double wc1 = y - static_cast<float>(j0);

  // Each row first gives one value: both of its neighbours combined along the
  // columns, or its lone valid neighbour as it is. The rows that gave a value
  // are then combined along the rows in the same way. This is the whole table
  // of valid-neighbour cases, and it also settles two valid neighbours on a
  // diagonal (only possible with +infinity real parts in the image): each
  // stands for its row, weighted by wr0 and wr1.
  bool rowValid[2] = {false, false};
  pairValue rowValue[2] = {{0.0, 0.0}, {0.0, 0.0}};
  for (int r = 0; r < 2; ++r) {
    const bool left = valid.data[2 * r] != 0;
    const bool right = valid.data[2 * r + 1] != 0;
    rowValid[r] = left || right;
    if (left && right)
      rowValue[r] = combine(n[2 * r], wc0, n[2 * r + 1], wc1);
    else if (left)
      rowValue[r] = n[2 * r];
    else if (right)
      rowValue[r] = n[2 * r + 1];
  }
  pairValue result = {0.0, 0.0};
  if (rowValid[0] && rowValid[1])
    result = combine(rowValue[0], wr0, rowValue[1], wr1);
  else if (rowValid[0])
    result = rowValue[0];
  else if (rowValid[1])
    result = rowValue[1];
  return makeComplexValue(result.re, result.im);
}

void interAvgInto(const imageComplex& image, float x, float y, complexPair& out) {
  const int64_t rowLow = pixelIndex(std::floor(x));
  const int64_t rowHigh = pixelIndex(std::ceil(x));
  const int64_t colLow = pixelIndex(std::floor(y));
  const int64_t colHigh = pixelIndex(std::ceil(y));
  const int64_t rowOf[4] = {rowLow, rowLow, rowHigh, rowHigh};
  const int64_t colOf[4] = {colLow, colHigh, colLow, colHigh};
  // The sum in candidate order from 0, then both parts divided by the count:
  // the arithmetic of summing the candidates in an array. A whole coordinate
  // makes a candidate appear twice, which leaves the mean unchanged.
  double re = 0.0;
  double im = 0.0;
  int count = 0;
  for (int k = 0; k < 4; ++k) {
    if (!inImage(image, rowOf[k], colOf[k])) continue;
    const complexPair& value = pixelAt(image, rowOf[k], colOf[k]);
    re += value[0];
    im += value[1];
    ++count;
  }
  if (count == 0) {
    out[0] = 0.0;
    out[1] = 0.0;
    return;
  }
  out[0] = re / count;
  out[1] = im / count;
}

complexValue interAvg(const imageComplex& image, float x, float y) {
  checkComplexDataHoldsShape(image);
  complexPair value;
  interAvgInto(image, x, y, value);
  return makeComplexValue(value[0], value[1]);
}
