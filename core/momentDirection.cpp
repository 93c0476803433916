/*
 * Finds the principal direction of image weight inside a square window about the centre. windowOf
 * checks the data and bounds the window. Each specialisation then sums, over that window, the
 * weight, the column and row moments for the centroid, and the three central second moments.
 * directionOf turns those moments into degrees. The double form sums in double; the int form keeps
 * integer sums, and truncatedSum truncates and clamps each addition.
 */
#include "core/momentDirection.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/baseException.h"
#include "core/imageDataCheck.h"
#include "core/mathConstants.h"

namespace {

// Half-open bounds, rows firstRow .. endRow - 1 and columns likewise; kept in 64 bits so that the
// offsets i * cols + j are computed without overflow.
struct momentWindow {
  int64_t firstRow;
  int64_t endRow;
  int64_t firstCol;
  int64_t endCol;
};

template <typename T>
momentWindow windowOf(const imageReal<T>& p, int w) {
  if (!dataHoldsShape(p)) throw baseException("Error: Data and shape are not matched!");
  const int64_t hr = p.shape[0] / 2;
  const int64_t hc = p.shape[1] / 2;
  // For w = -1 the half-width is hr: a 9 x 9 image, with hr = hc = 4, is read over rows and
  // columns 0 .. 7, leaving out the last row and column.
  const int64_t half = w == -1 ? hr : w;
  // Both ends are checked: with an odd size the upper end alone would let the
  // window start one row or column before the image.
  if (half >= 1 && (half > hr || half > hc)) throw baseException("Error: Index out of range!");
  return {hr - half, hr + half, hc - half, hc + half};
}

// Principal axis from the moments, negated because row 0 is at the top, then
// turned into degrees.
float directionOf(double twiceMij, double mjjMinusMii) {
  // atan2 lies in [-pi, pi], so halfAngle lies in [-pi/2, pi/2] and the result in [-90, 90];
  // weight along a row has mij = mii = 0 and mjj > 0, giving atan2(0, positive) = 0.
  const double halfAngle = -0.5 * std::atan2(twiceMij, mjjMinusMii);
  return static_cast<float>(halfAngle * 0.5 / pi * 360.0);
}

// The integer sums are held in 64 bits and bounded so that 2 mij and
// mjj - mii cannot overflow; in the range of 32-bit sums nothing changes.
constexpr int64_t integerSumLimit = int64_t{1} << 61;

// Adds in double, clamps to plus or minus 2^61 and truncates toward zero: 3 plus 2.7 gives 5, and
// 3 minus 2.7 gives 0.
int64_t truncatedSum(int64_t sum, double term) {
  const double x = static_cast<double>(sum) + term;
  if (x >= static_cast<double>(integerSumLimit)) return integerSumLimit;
  if (x <= -static_cast<double>(integerSumLimit)) return -integerSumLimit;
  return static_cast<int64_t>(x);
}

}  // namespace

template <>
float momentDirection<double>(const imageReal<double>& p, int w) {
  const momentWindow win = windowOf(p, w);
  const int64_t cols = p.shape[1];
  const double* values = p.data.data.get();

  double m00 = 0.0;
  for (int64_t i = win.firstRow; i < win.endRow; ++i)
    for (int64_t j = win.firstCol; j < win.endCol; ++j) m00 += values[i * cols + j];
  double sumJ = 0.0;
  for (int64_t i = win.firstRow; i < win.endRow; ++i)
    for (int64_t j = win.firstCol; j < win.endCol; ++j) sumJ += static_cast<double>(j) * values[i * cols + j];
  // In a window with pixels whose weights are all 0 this is 0/0, NaN, and the angle comes out NaN.
  const double cj = sumJ / m00;
  double sumI = 0.0;
  for (int64_t i = win.firstRow; i < win.endRow; ++i)
    for (int64_t j = win.firstCol; j < win.endCol; ++j) sumI += static_cast<double>(i) * values[i * cols + j];
  const double ci = sumI / m00;

  double mij = 0.0;
  for (int64_t i = win.firstRow; i < win.endRow; ++i)
    for (int64_t j = win.firstCol; j < win.endCol; ++j)
      mij += (static_cast<double>(j) - cj) * values[i * cols + j] * (static_cast<double>(i) - ci);
  double mii = 0.0;
  for (int64_t i = win.firstRow; i < win.endRow; ++i) {
    const double di = static_cast<double>(i) - ci;
    for (int64_t j = win.firstCol; j < win.endCol; ++j) mii += di * di * values[i * cols + j];
  }
  double mjj = 0.0;
  for (int64_t i = win.firstRow; i < win.endRow; ++i)
    for (int64_t j = win.firstCol; j < win.endCol; ++j) {
      const double dj = static_cast<double>(j) - cj;
      mjj += dj * dj * values[i * cols + j];
    }
  return directionOf(2.0 * mij, mjj - mii);
}

template <>
float momentDirection<int>(const imageReal<int>& p, int w) {
  const momentWindow win = windowOf(p, w);
  const int64_t cols = p.shape[1];
  const int* values = p.data.data.get();

  int64_t m00 = 0;
  for (int64_t i = win.firstRow; i < win.endRow; ++i)
    for (int64_t j = win.firstCol; j < win.endCol; ++j) m00 = truncatedSum(m00, values[i * cols + j]);
  int64_t sumJ = 0;
  for (int64_t i = win.firstRow; i < win.endRow; ++i)
    for (int64_t j = win.firstCol; j < win.endCol; ++j)
      sumJ = truncatedSum(sumJ, static_cast<double>(j) * values[i * cols + j]);
  int64_t sumI = 0;
  for (int64_t i = win.firstRow; i < win.endRow; ++i)
    for (int64_t j = win.firstCol; j < win.endCol; ++j)
      sumI = truncatedSum(sumI, static_cast<double>(i) * values[i * cols + j]);
  // Without weight there is no centroid; the integer quotient would trap.
  if (m00 == 0) {
    // An empty window keeps every sum at 0 and gives directionOf(0, 0), the angle 0, as the double
    // form does.
    if (win.firstRow < win.endRow && win.firstCol < win.endCol) return std::numeric_limits<float>::quiet_NaN();
    return directionOf(0.0, 0.0);
  }
  // Integer quotients truncate toward zero: sumJ = 7 over m00 = 2 puts the centroid column at 3,
  // not 3.5.
  const int64_t cj = sumJ / m00;
  const int64_t ci = sumI / m00;

  int64_t mij = 0;
  for (int64_t i = win.firstRow; i < win.endRow; ++i)
    for (int64_t j = win.firstCol; j < win.endCol; ++j)
      mij = truncatedSum(mij, static_cast<double>(j - cj) * values[i * cols + j] * static_cast<double>(i - ci));
  int64_t mii = 0;
  for (int64_t i = win.firstRow; i < win.endRow; ++i) {
    const double di = static_cast<double>(i - ci);
    for (int64_t j = win.firstCol; j < win.endCol; ++j) mii = truncatedSum(mii, di * di * values[i * cols + j]);
  }
  int64_t mjj = 0;
  for (int64_t i = win.firstRow; i < win.endRow; ++i)
    for (int64_t j = win.firstCol; j < win.endCol; ++j) {
      const double dj = static_cast<double>(j - cj);
      mjj = truncatedSum(mjj, dj * dj * values[i * cols + j]);
    }
  const int64_t twiceMij = 2 * mij;
  const int64_t difference = mjj - mii;
  return directionOf(static_cast<double>(twiceMij), static_cast<double>(difference));
}
