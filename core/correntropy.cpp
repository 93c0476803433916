/*
 * Scores how alike two real images of one shape are: both shapes and data sizes are checked, then
 * exp(-d^2) of each pixel difference is summed in float and divided by rows and columns. Only the
 * float instantiation is built.
 */
#include "core/correntropy.h"

#include <cmath>
#include <cstdint>

#include "core/baseException.h"
#include "core/imageDataCheck.h"

template <typename T>
float correntropy(const imageReal<T>& a, const imageReal<T>& b) {
  if (a.shape[0] != b.shape[0] || a.shape[1] != b.shape[1])
    throw baseException("Error: Two images are not of the same shape!");
  const int64_t rows = a.shape[0];
  const int64_t cols = a.shape[1];
  if (!dataHoldsShape(a) || !dataHoldsShape(b)) throw baseException("Error: Data and shape are not matched!");
  const int64_t count = rows * cols;

  // The running sum is single precision on purpose: scores are compared
  // between candidates, and their ranking depends on this rounding.
  const T* x = a.data.data.get();
  const T* y = b.data.data.get();
  float sum = 0.0f;
  for (int64_t k = 0; k < count; ++k) {
    const float d = static_cast<float>(x[k]) - static_cast<float>(y[k]);
    // The difference is widened so that squaring and exp run in double; only the sum is rounded
    // back to float.
    const double dd = d;
    sum = static_cast<float>(sum + std::exp(-(dd * dd)));
  }
  // Rows and columns divide in turn, each in float: a 2 x 3 pair of identical images sums to 6,
  // then 6 / 2 / 3 = 1.
  return sum / static_cast<float>(rows) / static_cast<float>(cols);
}

template float correntropy<float>(const imageReal<float>&, const imageReal<float>&);
