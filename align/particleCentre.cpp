#include "align/particleCentre.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "align/angleCompletion.h"
#include "align/shiftEstimate.h"
#include "core/baseException.h"
#include "core/connectedDomain.h"
#include "core/fft.h"
#include "core/filters.h"
#include "core/imageDataCheck.h"
#include "core/mathConstants.h"
#include "core/momentDirection.h"

namespace {

// Windows scored side by side: their sums are independent chains, so running
// them together keeps the processor busy while every chain rounds exactly as
// it would alone.
constexpr int64_t windowBlock = 16;

// Scores the `lanes` windows of one side whose top-left corners are (i, j0),
// (i, j0 + 1), ... : share holds every smoothed value divided by side * side
// in double, values the smoothed values, both with rows of `cols`.
template <int64_t lanes>
void scoreWindows(const double* share, const float* values, int64_t cols, int64_t side, float count, float* scores) {
  float mean[lanes] = {};
  for (int64_t a = 0; a < side; ++a) {
    const double* row = share + a * cols;
    for (int64_t b = 0; b < side; ++b)
      for (int64_t l = 0; l < lanes; ++l) mean[l] = static_cast<float>(static_cast<double>(mean[l]) + row[b + l]);
  }
  float variance[lanes] = {};
  for (int64_t a = 0; a < side; ++a) {
    const float* row = values + a * cols;
    for (int64_t b = 0; b < side; ++b)
      for (int64_t l = 0; l < lanes; ++l) {
        const float d = row[b + l] - mean[l];
        variance[l] += d * d / count;
      }
  }
  for (int64_t l = 0; l < lanes; ++l) scores[l] = variance[l] / mean[l];
}

// Centre of a particle window and half its diagonal, in single precision.
struct windowCircle {
  float row;
  float col;
  float radius;
};

windowCircle circleOf(const arrayReal<int>& window) {
  const int* w = window.data.get();
  const float row = static_cast<float>(w[0] + w[2]) * 0.5f;
  const float col = static_cast<float>(w[1] + w[3]) * 0.5f;
  const float dr = row - static_cast<float>(w[0]);
  const float dc = col - static_cast<float>(w[1]);
  return windowCircle{row, col, std::sqrt(dr * dr + dc * dc)};
}

// The image divided by 1 + (d / R)^10, d the distance from the window's
// centre: about 1 inside the circle, falling off steeply beyond it.
imageReal<float> softMask(const imageReal<float>& image, const windowCircle& circle) {
  const sizeInt rows = image.shape[0];
  const sizeInt cols = image.shape[1];
  imageReal<float> masked(image.shape);
  for (sizeInt i = 0; i < rows; ++i) {
    const float di = static_cast<float>(i) - circle.row;
    for (sizeInt j = 0; j < cols; ++j) {
      const float dj = static_cast<float>(j) - circle.col;
      const float d = std::sqrt(di * di + dj * dj);
      const double ratio = static_cast<double>(d) / static_cast<double>(circle.radius);
      const double v = static_cast<double>(image.data.data[i * cols + j]);
      masked.data.data[i * cols + j] = static_cast<float>(v / (1.0 + std::pow(ratio, 10.0)));
    }
  }
  return masked;
}

// Direction in [0, 360) degrees of the largest bright domain of the centred
// amplitude spectrum: the pixels at or above 4 times the mean (NaN counts as
// bright). NaN when there is no such pixel.
float domainDirection(const imageReal<float>& masked) {
  const imageReal<double> amplitude = fftShift2(fft2(masked)).abs();
  // A float accumulator, rounded after every addition.
  const double count = static_cast<double>(amplitude.data.size);
  float mean = 0.0f;
  for (sizeInt k = 0; k < amplitude.data.size; ++k)
    mean = static_cast<float>(static_cast<double>(mean) + amplitude.data.data[k] / count);
  const double threshold = 4.0 * static_cast<double>(mean);

  imageReal<int> bright(amplitude.shape);
  for (sizeInt k = 0; k < amplitude.data.size; ++k) bright.data.data[k] = amplitude.data.data[k] < threshold ? 0 : 1;
  float direction = momentDirection<int>(largestDomain<int>(bright), -1);
  if (direction < 0.0f) direction += 360.0f;
  return direction;
}

}  // namespace

phi gravityCenter(const imageReal<float>& image, int32_t r, int32_t c, float frac) {
  const int64_t rows = image.shape[0];
  const int64_t cols = image.shape[1];
  if (!dataHoldsShape(image) || r < 0 || r >= rows || c < 0 || c >= cols)
    throw baseException("Error: Index out of range!");
  const float* values = image.data.data.get();
  const float level = frac * values[static_cast<int64_t>(r) * cols + c];

  float weight = 0.0f;
  float rowMoment = 0.0f;
  float colMoment = 0.0f;
  for (int64_t k = 1;; ++k) {
    const int64_t firstRow = std::max<int64_t>(r - k, 0);
    const int64_t lastRow = std::min<int64_t>(r + k, rows - 1);
    const int64_t firstCol = std::max<int64_t>(c - k, 0);
    const int64_t lastCol = std::min<int64_t>(c + k, cols - 1);
    bool edgeReached = false;
    for (int64_t i = firstRow; i <= lastRow; ++i) {
      for (int64_t j = firstCol; j <= lastCol; ++j) {
        const float v = values[i * cols + j];
        if (v > level) {
          weight += v;
          rowMoment += static_cast<float>(i) * v;
          colMoment += static_cast<float>(j) * v;
        } else {
          edgeReached = true;
        }
      }
    }
    // A blob that fills the whole image has no edge: the window can grow no
    // further, so the centre is taken from what it has summed.
    const bool wholeImage = r - k <= 0 && r + k >= rows - 1 && c - k <= 0 && c + k >= cols - 1;
    if (edgeReached || wholeImage) break;
  }
  return phi{0.0, static_cast<double>(rowMoment / weight), static_cast<double>(colMoment / weight)};
}

imageReal<double> particleSmoothingKernel() {
  const double sigma2 = 0.8 * 0.8;
  imageReal<double> kernel(3, 3);
  double sum = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const double d2 = static_cast<double>((i - 2) * (i - 2) + (j - 2) * (j - 2));
      const double w = std::exp(-d2 / (2.0 * sigma2)) / (2.0 * pi * sigma2);
      kernel.data.data[i * 3 + j] = w;
      sum += w;
    }
  for (int k = 0; k < 9; ++k) kernel.data.data[k] /= sum;
  return kernel;
}

template <>
arrayReal<int> coordParticle<float>(const imageReal<float>& image, int32_t side) {
  if (side < 1) throw baseException("Error: Particle window side should be positive!");
  if (!dataHoldsShape(image)) throw baseException("Error: Data and shape are not matched!");
  const int64_t rows = image.shape[0];
  const int64_t cols = image.shape[1];
  arrayReal<int> window(4);
  int* w = window.data.get();
  // The window is returned in ints.
  if (rows > std::numeric_limits<int>::max() || cols > std::numeric_limits<int>::max())
    throw baseException("Error: Index out of range!");
  if (rows <= side || cols <= side) {
    // One window: the smoothing could not change the answer, so it is not
    // computed.
    w[2] = static_cast<int>(rows);
    w[3] = static_cast<int>(cols);
    return window;
  }
  const imageReal<float> smooth = convolutionFourier(image, particleSmoothingKernel());

  const double count = static_cast<double>(side) * static_cast<double>(side);
  const float countSingle = static_cast<float>(count);
  // Every window divides a pixel by the same count, so the quotients are
  // formed once.
  std::vector<double> share(static_cast<size_t>(rows * cols));
  const float* values = smooth.data.data.get();
  for (int64_t k = 0; k < rows * cols; ++k) share[static_cast<size_t>(k)] = static_cast<double>(values[k]) / count;

  // The windows that end exactly at the last row or column are not tried.
  const int64_t lastRow = rows - side - 1;
  const int64_t lastCol = cols - side - 1;
  float best = 0.0f;
  int64_t bestRow = 0;
  int64_t bestCol = 0;
  float scores[windowBlock];
  for (int64_t i = 0; i <= lastRow; ++i) {
    for (int64_t j0 = 0; j0 <= lastCol; j0 += windowBlock) {
      const int64_t lanes = std::min<int64_t>(windowBlock, lastCol + 1 - j0);
      const double* shareAt = share.data() + i * cols + j0;
      const float* valuesAt = values + i * cols + j0;
      if (lanes == windowBlock) {
        scoreWindows<windowBlock>(shareAt, valuesAt, cols, side, countSingle, scores);
      } else {
        for (int64_t l = 0; l < lanes; ++l)
          scoreWindows<1>(shareAt + l, valuesAt + l, cols, side, countSingle, scores + l);
      }
      for (int64_t l = 0; l < lanes; ++l) {
        if (scores[l] > best) {
          best = scores[l];
          bestRow = i;
          bestCol = j0 + l;
        }
      }
    }
  }
  w[0] = static_cast<int>(bestRow);
  w[1] = static_cast<int>(bestCol);
  w[2] = static_cast<int>(bestRow + side);
  w[3] = static_cast<int>(bestCol + side);
  return window;
}

phi alignParticle(const imageReal<float>& fixed, const imageReal<float>& moving) {
  if (fixed.shape[0] != moving.shape[0] || fixed.shape[1] != moving.shape[1])
    throw baseException("Error: Two images are not of the same shape!");
  checkShiftableShape(fixed);
  const float fixedDirection = domainDirection(softMask(fixed, circleOf(coordParticle(fixed))));
  const float movingDirection = domainDirection(softMask(moving, circleOf(coordParticle(moving))));
  float angle = fixedDirection - movingDirection;
  if (angle < 0.0f) angle += 360.0f;
  // A spectrum without a bright domain has no direction; as with any blank
  // image, one such pair must not end a whole run.
  if (!std::isfinite(angle)) return shiftOnly(fixed, moving);
  return angAll(static_cast<double>(angle), fixed, moving, false);
}
