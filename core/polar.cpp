#include "core/polar.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/baseException.h"
#include "core/fft.h"
#include "core/interpolation.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// The innermost ring has radius rows/5, which is 0 below 5 rows.
constexpr sizeInt minPolarRows = 5;

// Samples of the ring of radius r: 2 * trunc(pi * r), always even.
sizeInt ringSampleCount(int64_t r) { return 2 * static_cast<sizeInt>(std::trunc(pi * static_cast<double>(r))); }

// The outermost ring reaches the border: a coordinate less than a pixel
// before the first row or column, or past the last, is put on it instead of
// being half zero-padded.
double clampToBorder(double x, sizeInt extent) {
  const double last = static_cast<double>(extent - 1);
  if (x >= -1.0 && x < 0.0) return 0.0;
  if (x > last && x <= static_cast<double>(extent)) return last;
  return x;
}

}  // namespace

polar::polar(const imageReal<float>& image) {
  const sizeInt rows = image.shape[0];
  if (rows < minPolarRows) throw baseException("Error: Polar rings need an image of at least 5 rows!");
  if (rows / 2 > std::numeric_limits<int32_t>::max()) throw baseException("Error: Ring radii are out of range!");
  getPolar(image, static_cast<int32_t>(rows / 5), static_cast<int32_t>(rows / 2));
  const complexValue moments = statistics();
  normalize(moments[0], moments[1]);
  fftRings();
}

void polar::getPolar(const imageReal<float>& image, int32_t rMin, int32_t rMax) {
  // A negative radius has no ring, and a ring too long for the size integer
  // cannot be held.
  if (rMin < 0 || (rMax >= rMin && 2.0 * std::trunc(pi * static_cast<double>(rMax)) >
                                       static_cast<double>(std::numeric_limits<sizeInt>::max())))
    throw baseException("Error: Ring radii are out of range!");
  const sizeInt count = rMax >= rMin ? static_cast<sizeInt>(static_cast<int64_t>(rMax) - rMin + 1) : 0;
  radii = arrayReal<double>(count);

  const sizeInt rows = image.shape[0];
  const sizeInt cols = image.shape[1];
  // Integer halves, held in single precision like every centre of the system.
  const double cy = static_cast<float>(rows / 2);
  const double cx = static_cast<float>(cols / 2);

  // Room for every ring at once: growing the vector would copy the rings.
  rings.reserve(rings.size() + static_cast<size_t>(count));
  for (int64_t r = rMin; r <= rMax; ++r) {
    const sizeInt n = ringSampleCount(r);
    const double step = 2.0 * pi / static_cast<double>(n);
    const double radius = static_cast<double>(r);
    arrayReal<double> ring(n);
    for (sizeInt i = 0; i < n; ++i) {
      const double theta = static_cast<double>(i) * step;
      const double row = clampToBorder(cy - radius * std::sin(theta), rows);
      const double col = clampToBorder(cx + radius * std::cos(theta), cols);
      ring.data[i] = biLinear(image, row, col);
    }
    rings.push_back(std::move(ring));
    radii.data[r - rMin] = radius;
  }
}

complexValue polar::statistics() const {
  double sumW = 0.0;
  double sumWV = 0.0;
  double sumWV2 = 0.0;
  const size_t ringCount = std::min(static_cast<size_t>(radii.size), rings.size());
  for (size_t i = 0; i < ringCount; ++i) {
    const arrayReal<double>& ring = rings[i];
    // Every ring weighs its circumference, shared among its samples.
    const double w = 2.0 * pi * radii.data[i] / static_cast<double>(ring.size);
    for (sizeInt k = 0; k < ring.size; ++k) {
      const double v = ring.data[k];
      sumW += w;
      sumWV += w * v;
      sumWV2 += w * (v * v);  // squared before weighting; the deviation rounds by this order
    }
  }
  const double mean = sumWV / sumW;
  // The absolute value keeps a variance that rounds below zero out of sqrt.
  const double deviation = std::sqrt(std::fabs(sumWV2 / sumW - mean * mean));
  return makeComplexValue(mean, deviation);
}

void polar::normalize(double mean, double deviation) {
  for (arrayReal<double>& ring : rings)
    for (sizeInt k = 0; k < ring.size; ++k) ring.data[k] = (ring.data[k] - mean) / deviation;
}

void polar::fftRings() {
  if (radii.size == 0) return;
  const double first = radii.data[0];
  const double last = radii.data[radii.size - 1];
  if (!std::isfinite(first)) return;
  // The outermost ring gets no spectrum. The count bound keeps unusual radii
  // (set through the public fields) from looping without end.
  double r = std::trunc(first);
  ringSpectra.reserve(ringSpectra.size() + rings.size());
  for (size_t done = 0; r < last && done <= rings.size(); ++done, r += 1.0) {
    const double offset = std::trunc(r - first);
    if (!(offset >= 0.0 && offset < static_cast<double>(rings.size()))) break;
    const arrayReal<double>& ring = rings[static_cast<size_t>(offset)];
    if (ring.size == 0) throw baseException("Error: A ring without samples has no spectrum!");
    ringSpectra.push_back(fftHalf(ring));
  }
}

polar polar::conj() const {
  polar result(*this);
  for (arrayComplex& spectrum : result.ringSpectra) spectrum = spectrum.conj();
  return result;
}

arrayReal<double> polarCorrelation(const imageReal<float>& a, const imageReal<float>& b) {
  if (a.shape[0] != b.shape[0] || a.shape[1] != b.shape[1])
    throw baseException("Error: Two images are not of the same shape!");
  const polar pa(a);
  const polar pb(b);
  const size_t spectra = std::min(pa.ringSpectra.size(), pb.ringSpectra.size());
  if (spectra == 0) return arrayReal<double>();

  // Frequency k means k cycles per turn on every ring, so the shorter spectra
  // of inner rings add into the first frequencies of the outermost one.
  arrayComplex acc(static_cast<int32_t>(pa.ringSpectra[spectra - 1].size));
  for (size_t i = 0; i < spectra; ++i) {
    const arrayComplex& x = pa.ringSpectra[i];
    const arrayComplex& y = pb.ringSpectra[i];
    const double circumference = 2.0 * pi * pa.radii.data[i];
    const sizeInt count = std::min({x.size, y.size, acc.size});
    // x times the conjugate of y, then scaled: the same roundings as the
    // element-wise operators, without three temporary arrays per ring.
    for (sizeInt k = 0; k < count; ++k) {
      const double xr = x.data[k][0];
      const double xi = x.data[k][1];
      const double yr = y.data[k][0];
      const double yi = -y.data[k][1];
      const double re = xr * yr - xi * yi;
      const double im = xr * yi + xi * yr;
      acc.data[k][0] += re * circumference;
      acc.data[k][1] += im * circumference;
    }
  }
  return ifftHalf(acc);
}

double bestAngle(const arrayReal<double>& corr) {
  double best = -std::numeric_limits<double>::infinity();
  sizeInt index = 0;
  for (sizeInt k = 0; k < corr.size; ++k) {
    if (corr.data[k] > best) {
      best = corr.data[k];
      index = k;
    }
  }
  return static_cast<double>(index) / static_cast<double>(corr.size) * 360.0;
}
