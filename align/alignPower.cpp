/*
 * Estimates a rotation angle from spectra alone. Both images' centred amplitude spectra are
 * squared and subtracted, with the fixed one flipped upside down first, and each strong element of
 * the difference votes for its direction in whole degrees. The angle with the most votes is
 * returned with zero shifts.
 */
#include "align/alignPower.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

#include "align/shiftEstimate.h"
#include "core/baseException.h"
#include "core/fft.h"
#include "core/mathConstants.h"

namespace {

constexpr int32_t voteBins = 360;

// Amplitude spectrum with the zero frequency at (rows/2, cols/2); with
// `upsideDown` row i holds spectrum row rows - 1 - i.
imageReal<double> amplitude(const imageReal<float>& image, bool upsideDown) {
  const imageReal<double> a = fftShift2(fft2(image)).abs();
  if (!upsideDown) return a;
  imageReal<double> flipped(a.shape);
  const sizeInt rows = a.shape[0];
  const sizeInt cols = a.shape[1];
  for (sizeInt i = 0; i < rows; ++i)
    std::copy_n(a.data.data.get() + (rows - 1 - i) * cols, cols, flipped.data.data.get() + i * cols);
  return flipped;
}

}  // namespace

int32_t powerVoteBin(int64_t i, int64_t j, int64_t rows, int64_t cols) {
  const double theta = std::atan2(static_cast<double>(rows / 2 - i), static_cast<double>(j - cols / 2));
  int32_t bin = static_cast<int32_t>(theta / pi * 0.5 * 360.0);
  // Adding 180 makes opposite directions share a bin. The element at (rows/2 + 1, cols/2 + 1)
  // gives -45, which truncates toward zero and becomes 135; an element straight left gives
  // atan2(0, negative) = 180, so the bins run from 0 to 180.
  if (bin < 0) bin += 180;
  return bin;
}

phi alignPower(const imageReal<float>& fixed, const imageReal<float>& moving) {
  if (fixed.shape[0] != moving.shape[0] || fixed.shape[1] != moving.shape[1])
    throw baseException("Error: Two images are not of the same size!");
  checkShiftableShape(fixed);
  const imageReal<double> fixedAmplitude = amplitude(fixed, true);
  const imageReal<double> movingAmplitude = amplitude(moving, false);
  const imageReal<double> difference = fixedAmplitude * fixedAmplitude - movingAmplitude * movingAmplitude;

  const sizeInt rows = difference.shape[0];
  const sizeInt cols = difference.shape[1];
  const double* d = difference.data.data.get();
  double largest = -std::numeric_limits<double>::infinity();
  for (sizeInt k = 0; k < difference.data.size; ++k)
    if (std::fabs(d[k]) > largest) largest = std::fabs(d[k]);

  // The comparison is strict, so for an all-zero difference the level is 0, nothing votes, and bin
  // 0 wins with 0 votes.
  const double level = largest / 10.0;
  std::vector<int32_t> votes(voteBins, 0);
  for (sizeInt i = 0; i < rows; ++i)
    for (sizeInt j = 0; j < cols; ++j)
      if (std::fabs(d[i * cols + j]) > level) ++votes[static_cast<size_t>(powerVoteBin(i, j, rows, cols))];

  int32_t best = 0;
  // Starting below every possible count makes the first bin win any tie.
  int32_t mostVotes = std::numeric_limits<int32_t>::min();
  for (int32_t bin = 0; bin < voteBins; ++bin) {
    if (votes[static_cast<size_t>(bin)] > mostVotes) {
      mostVotes = votes[static_cast<size_t>(bin)];
      best = bin;
    }
  }
  std::cout << votes[static_cast<size_t>(best)] << std::endl;
  return phi{static_cast<double>(best), 0.0, 0.0};
}
