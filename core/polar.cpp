#include "core/polar.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/baseException.h"
#include "core/fft.h"
#include "core/imageDataCheck.h"
#include "core/interpolation.h"
#include "core/mathConstants.h"

namespace {

// Bilinear value of ring sample k. Interior samples (nearly all of them) are
// read directly with the table's index and fractions; the rest go through
// biLinear, which counts pixels outside as 0. Both give the same bits:
// inside, the floor is the truncation and every neighbour is a pixel.
class ringSampler {
public:
  ringSampler(const imageReal<float>& image, const ringPositions& positions)
      : source(image),
        table(positions),
        values(image.data.data.get()),
        cols(image.shape[1]),
        direct(dataHoldsShape(image)) {}

  double at(size_t k) const {
    const int64_t upperLeft = table.upperLeft[k];
    if (!direct || upperLeft < 0) return biLinear(source, table.row[k], table.col[k]);
    const double dy = table.rowFraction[k];
    const double dx = table.colFraction[k];
    const float* top = values + upperLeft;
    const float* bottom = top + cols;
    const double v00 = static_cast<double>(top[0]);
    const double v10 = static_cast<double>(bottom[0]);
    const double v01 = static_cast<double>(top[1]);
    const double v11 = static_cast<double>(bottom[1]);
    const double p = v00 + dy * (v10 - v00);
    const double q = v01 + dy * (v11 - v01);
    return p + dx * (q - p);
  }

private:
  const imageReal<float>& source;
  const ringPositions& table;
  const float* values;
  int64_t cols;
  bool direct;
};

}  // namespace

polar::polar(const imageReal<float>& image) : polar(image, makeRingPositions(image.shape[0], image.shape[1])) {}

polar::polar(const imageReal<float>& image, const ringPositions& positions) {
  // getPolar checks the shape; these are the radii of another row count.
  if (positions.rMin != static_cast<int32_t>(image.shape[0] / 5) ||
      positions.rMax != static_cast<int32_t>(image.shape[0] / 2))
    throw baseException("Error: Two images are not of the same shape!");
  getPolar(image, positions);
  const complexValue moments = statistics();
  normalize(moments[0], moments[1]);
  fftRings();
}

void polar::getPolar(const imageReal<float>& image, int32_t rMin, int32_t rMax) {
  getPolar(image, makeRingPositions(image.shape[0], image.shape[1], rMin, rMax));
}

void polar::getPolar(const imageReal<float>& image, const ringPositions& positions) {
  const int32_t count = positions.ringCount();
  radii = arrayReal<double>(count);
  if (positions.rows != image.shape[0] || positions.cols != image.shape[1])
    throw baseException("Error: Two images are not of the same shape!");
  const ringSampler sampler(image, positions);
  // Room for every ring at once, each made in place: growing the vector, or
  // moving a ring into it, would allocate again.
  rings.reserve(rings.size() + static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    const sizeInt begin = positions.first[static_cast<size_t>(k)];
    const sizeInt n = positions.first[static_cast<size_t>(k) + 1] - begin;
    arrayReal<double>& ring = rings.emplace_back(n);
    for (sizeInt i = 0; i < n; ++i) ring.data[i] = sampler.at(static_cast<size_t>(begin + i));
    radii.data[k] = static_cast<double>(static_cast<int64_t>(positions.rMin) + k);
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
  return polarCorrelation(a, b, makeRingPositions(a.shape[0], a.shape[1]));
}

arrayReal<double> polarCorrelation(const imageReal<float>& a, const imageReal<float>& b,
                                   const ringPositions& positions) {
  if (a.shape[0] != b.shape[0] || a.shape[1] != b.shape[1])
    throw baseException("Error: Two images are not of the same shape!");
  const polar pa(a, positions);
  const polar pb(b, positions);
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
