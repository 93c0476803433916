#include "align/centerImage.h"

#include <cmath>
#include <limits>

#include "align/directAlignment.h"
#include "align/shiftEstimate.h"
#include "core/circularMask.h"

namespace {

enum class mirrorAxes { upDown, leftRight, both };

// UD(i, j) = w(rows-1-i, j), LR(i, j) = w(i, cols-1-j), PT both reversed.
// The mirror axes lie at (rows-1)/2 and (cols-1)/2.
imageReal<float> mirror(const imageReal<float>& w, mirrorAxes axes) {
  const sizeInt rows = w.shape[0];
  const sizeInt cols = w.shape[1];
  imageReal<float> m(rows, cols);
  const bool flipRows = axes != mirrorAxes::leftRight;
  const bool flipCols = axes != mirrorAxes::upDown;
  for (sizeInt i = 0; i < rows; ++i) {
    const sizeInt si = flipRows ? rows - 1 - i : i;
    for (sizeInt j = 0; j < cols; ++j) {
      const sizeInt sj = flipCols ? cols - 1 - j : j;
      m.data.data[i * cols + j] = w.data.data[si * cols + sj];
    }
  }
  return m;
}

// Mean of the usable candidates, 0 without one.
double candidateMean(const double* candidates, int count) {
  if (count == 0) return 0.0;
  double sum = 0.0;
  for (int k = 0; k < count; ++k) sum += candidates[k];
  return sum / count;
}

// Single-precision running sum of double-precision terms value / n.
float imageMean(const imageReal<float>& image) {
  const sizeInt n = image.data.size;
  if (n == 0) return 0.0f;
  float sum = 0.0f;
  for (sizeInt k = 0; k < n; ++k)
    sum =
        static_cast<float>(static_cast<double>(sum) + static_cast<double>(image.data.data[k]) / static_cast<double>(n));
  return sum;
}

imageReal<float> addToAll(const imageReal<float>& image, float value) {
  imageReal<float> result(image.shape);
  for (sizeInt k = 0; k < image.data.size; ++k) result.data.data[k] = image.data.data[k] + value;
  return result;
}

// A later value replaces the running maximum only when strictly larger, so
// NaN never wins; an all-NaN line keeps -infinity.
arrayReal<float> lineMaxima(const imageReal<float>& w, bool alongColumns) {
  const sizeInt rows = w.shape[0];
  const sizeInt cols = w.shape[1];
  const sizeInt lines = alongColumns ? cols : rows;
  const sizeInt length = alongColumns ? rows : cols;
  arrayReal<float> profile(lines);
  for (sizeInt a = 0; a < lines; ++a) {
    float best = -std::numeric_limits<float>::infinity();
    for (sizeInt b = 0; b < length; ++b) {
      const float v = alongColumns ? w.data.data[b * cols + a] : w.data.data[a * cols + b];
      if (v > best) best = v;
    }
    profile.data[a] = best;
  }
  return profile;
}

}  // namespace

phi mirrorShiftEstimate(const imageReal<float>& w) {
  // Real quotients: 64 rows allow shifts of magnitude up to 21, not 20.
  const double rowLimit = static_cast<double>(w.shape[0]) / 3.0;
  const double colLimit = static_cast<double>(w.shape[1]) / 3.0;
  double rowCandidates[2];
  double colCandidates[2];
  int rowCount = 0;
  int colCount = 0;

  // shiftFFTX(mirror, w) brings w onto the mirror: minus twice the content's
  // offset from the mirror axis.
  const phi lr = shiftFFTX(mirror(w, mirrorAxes::leftRight), w);
  if (std::fabs(lr.colShift) < colLimit) colCandidates[colCount++] = lr.colShift;
  const phi ud = shiftFFTX(mirror(w, mirrorAxes::upDown), w);
  if (std::fabs(ud.rowShift) < rowLimit) rowCandidates[rowCount++] = ud.rowShift;
  const phi pt = shiftFFTX(mirror(w, mirrorAxes::both), w);
  if (std::fabs(pt.rowShift) < rowLimit) rowCandidates[rowCount++] = pt.rowShift;
  if (std::fabs(pt.colShift) < colLimit) colCandidates[colCount++] = pt.colShift;

  return phi{0.0, candidateMean(rowCandidates, rowCount), candidateMean(colCandidates, colCount)};
}

sizeInt profileExtent(const arrayReal<float>& profile) {
  float low = std::numeric_limits<float>::infinity();
  float high = -std::numeric_limits<float>::infinity();
  for (sizeInt k = 0; k < profile.size; ++k) {
    if (profile.data[k] < low) low = profile.data[k];
    if (profile.data[k] > high) high = profile.data[k];
  }
  // The span in single precision, the threshold in double.
  const float span = high - low;
  const double threshold = static_cast<double>(low) + 0.75 * static_cast<double>(span);
  sizeInt first = -1;
  sizeInt last = -1;
  for (sizeInt k = 0; k < profile.size; ++k) {
    if (static_cast<double>(profile.data[k]) >= threshold) {
      if (first < 0) first = k;
      last = k;
    }
  }
  // No index reaches the threshold only for empty or non-finite profiles.
  return first < 0 ? 0 : last - first;
}

arrayReal<float> columnProfile(const imageReal<float>& w) { return lineMaxima(w, true); }

arrayReal<float> rowProfile(const imageReal<float>& w) { return lineMaxima(w, false); }

phi mirrorTilt(const imageReal<float>& w) {
  return phi{rotateFFTX(mirror(w, mirrorAxes::leftRight), w).angle, 0.0, 0.0};
}

centring runCentring(const imageReal<float>& image, const centringSteps& steps) {
  centring run;
  const float mean = imageMean(image);
  // Every transform is applied to base with the whole record, so the
  // resampling never accumulates over the iterations.
  const imageReal<float> base = addToAll(image, -mean);
  const imageReal<int> mask = circularMask(image.shape, static_cast<double>(image.shape[0]) * 0.5);
  imageReal<float> w = base;
  phi& acc = run.record;

  while (run.iterations < centerIterations) {
    ++run.iterations;
    w = w * mask;
    const phi estimate = steps.shift(w);
    // The mirror shift is twice the offset; half of it centres the content.
    acc.rowShift += 0.5 * estimate.rowShift;
    acc.colShift += 0.5 * estimate.colShift;
    w = applyPhi(base, acc) * mask;

    // The turn onto the left-right mirror is twice the tilt of the symmetry
    // axis from the vertical. The mirror is taken of this shifted image, not
    // of the one before the shift: a mirror that lags the image by the shift
    // just applied measures a turn between two differently placed copies
    // (an upright ellipse 7 pixels off centre read as a 105 degree tilt).
    const double tilt = steps.tilt(w);
    // Half the turn brings the axis upright on this image; halving maps
    // [0, 360) to [0, 180), so which end points up is left open. The record
    // takes it as a turn of this image about the centre: the shifts already
    // in it turn with it, so the centred content stays centred.
    acc = addRotationStep(acc, 0.5 * tilt);
    w = applyPhi(base, acc) * mask;

    // Wider than tall: a quarter turn clockwise of this image about the
    // centre, recorded like the turn above, so the shifts turn with it.
    // Lowering the angle alone would turn the content about the point that
    // the shifts moved base's centre to, taking centred content off centre;
    // a reference centred again and again would walk away. The next
    // iteration masks it.
    if (profileExtent(columnProfile(w)) > profileExtent(rowProfile(w))) {
      acc = addRotationStep(acc, -90.0);
      w = applyPhi(base, acc);
    }

    if (std::fabs(estimate.rowShift) < 1.0 && std::fabs(estimate.colShift) < 1.0 && tilt < 1.0) break;
  }
  run.image = addToAll(w, mean);
  return run;
}

imageReal<float> centerImage(const imageReal<float>& image) {
  centringSteps steps;
  steps.shift = mirrorShiftEstimate;
  steps.tilt = [](const imageReal<float>& w) { return mirrorTilt(w).angle; };
  return runCentring(image, steps).image;
}
