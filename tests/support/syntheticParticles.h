#pragma once

// Stacks with known alignments, made as the shipped sample was made
// (data/README.md): the noise-free particle of data/sample_reference.mrc
// (unit variance over its disc), turned about (rows/2, cols/2) by a
// uniform angle and moved by an offset uniform in a disc, resampled once by
// cubic B-spline interpolation with zero outside, plus white Gaussian noise of
// a chosen deviation (1 is a signal-to-noise ratio of 1). None of the
// system's own resampling is involved in making them. Header only, so that
// the benchmarks make the same stacks.

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "align/phi.h"
#include "core/imageReal.h"
#include "core/mathConstants.h"
#include "core/sizeInt.h"
#include "core/stackReal.h"
#include "io/mrcFile.h"

namespace syntheticParticles {

// Cubic B-spline interpolation of an image with zero outside it, the
// resampling the sample was made with: the image is first turned into spline
// coefficients (the recursive filter with the pole sqrt(3) - 2 along rows and
// columns, mirrored at the ends), then a value is the sum of the 4 x 4
// coefficients around a position weighted by the cubic B-spline.
class cubicSpline {
public:
  explicit cubicSpline(const imageReal<float>& image)
      : rows(image.shape[0]), cols(image.shape[1]), c(static_cast<size_t>(rows * cols)) {
    for (sizeInt k = 0; k < rows * cols; ++k) c[static_cast<size_t>(k)] = image.data.data[k];
    for (sizeInt i = 0; i < rows; ++i) prefilter(&c[static_cast<size_t>(i * cols)], cols, 1);
    for (sizeInt j = 0; j < cols; ++j) prefilter(&c[static_cast<size_t>(j)], rows, cols);
  }

  double at(double row, double col) const {
    const double r0 = std::floor(row);
    const double c0 = std::floor(col);
    if (r0 < -3.0 || c0 < -3.0 || r0 > static_cast<double>(rows) + 2.0 || c0 > static_cast<double>(cols) + 2.0)
      return 0.0;
    double wr[4];
    double wc[4];
    weights(row - r0, wr);
    weights(col - c0, wc);
    double v = 0.0;
    for (int a = 0; a < 4; ++a) {
      const sizeInt i = static_cast<sizeInt>(r0) - 1 + a;
      if (i < 0 || i >= rows) continue;
      for (int b = 0; b < 4; ++b) {
        const sizeInt j = static_cast<sizeInt>(c0) - 1 + b;
        if (j < 0 || j >= cols) continue;
        v += wr[a] * wc[b] * c[static_cast<size_t>(i * cols + j)];
      }
    }
    return v;
  }

private:
  // The weights of the four coefficients at -1, 0, 1, 2 for a position t in
  // [0, 1) past the second.
  static void weights(double t, double* w) {
    const double u = 1.0 - t;
    w[0] = u * u * u / 6.0;
    w[1] = (4.0 - 6.0 * t * t + 3.0 * t * t * t) / 6.0;
    w[2] = (4.0 - 6.0 * u * u + 3.0 * u * u * u) / 6.0;
    w[3] = t * t * t / 6.0;
  }

  static void prefilter(double* x, sizeInt n, sizeInt stride) {
    if (n < 2) return;
    const double z = std::sqrt(3.0) - 2.0;
    const auto at = [x, stride](sizeInt k) -> double& { return x[k * stride]; };
    for (sizeInt k = 0; k < n; ++k) at(k) *= 6.0;
    // Causal start: the mirrored sum, cut where z^k is negligible.
    double sum = at(0);
    double zk = z;
    for (sizeInt k = 1; k < n && std::fabs(zk) > 1e-12; ++k) {
      sum += zk * at(k);
      zk *= z;
    }
    at(0) = sum;
    for (sizeInt k = 1; k < n; ++k) at(k) += z * at(k - 1);
    at(n - 1) = z / (z * z - 1.0) * (at(n - 1) + z * at(n - 2));
    for (sizeInt k = n - 2; k >= 0; --k) at(k) = z * (at(k + 1) - at(k));
  }

  sizeInt rows;
  sizeInt cols;
  std::vector<double> c;
};

// The image turned by p.angle degrees about (rows/2, cols/2), counter-
// clockwise as displayed (row 0 at the top), then moved p.rowShift rows down
// and p.colShift columns right: pixel v takes the value at R(-angle)(v - s).
inline imageReal<float> posed(const cubicSpline& spline, sizeInt rows, sizeInt cols, const phi& p) {
  imageReal<float> image(rows, cols);
  const double cr = static_cast<double>(rows / 2);
  const double cc = static_cast<double>(cols / 2);
  const double t = -p.angle * pi / 180.0;
  const double cs = std::cos(t);
  const double sn = std::sin(t);
  for (sizeInt i = 0; i < rows; ++i)
    for (sizeInt j = 0; j < cols; ++j) {
      const double r = static_cast<double>(i) - cr - p.rowShift;
      const double c = static_cast<double>(j) - cc - p.colShift;
      image.data.data[i * cols + j] = static_cast<float>(spline.at(cr + r * cs - c * sn, cc + r * sn + c * cs));
    }
  return image;
}

// The particle: the shipped noise-free reference (64 x 64), its central
// box x box when box is smaller (the particle itself lies within about 20
// pixels of the centre, so small tests keep its full detail) or padded with
// zeros when larger. The file is already scaled to unit variance over the
// particle's disc (radius 0.35 of 64 pixels).
inline imageReal<float> particle(sizeInt box) {
  mrcFile file;
  file.read(std::string(QORV_DATA_DIR) + "/sample_reference.mrc");
  const imageReal<float> shipped = file.dataReal.pieceGet(0);
  const sizeInt side = shipped.shape[0];
  const sizeInt offset = side / 2 - box / 2;
  imageReal<float> image(box, box);
  for (sizeInt i = 0; i < box; ++i)
    for (sizeInt j = 0; j < box; ++j) {
      const sizeInt si = i + offset;
      const sizeInt sj = j + offset;
      if (si >= 0 && si < side && sj >= 0 && sj < shipped.shape[1])
        image.data.data[i * box + j] = shipped.data.data[si * shipped.shape[1] + sj];
    }
  return image;
}

struct syntheticStack {
  stackReal<float> images;
  std::vector<phi> truth;  // the pose of the particle in every image
};

// Uniform numbers from the 32-bit Mersenne twister, whose sequence the
// standard fixes, and normal numbers by Box-Muller, so that a seed gives the
// same stack with every standard library.
class noiseSource {
public:
  explicit noiseSource(uint32_t seed) : engine(seed) {}
  double uniform() { return (static_cast<double>(engine()) + 0.5) / 4294967296.0; }
  double normal() {
    const double u = uniform();
    const double v = uniform();
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * pi * v);
  }

private:
  std::mt19937 engine;
};

// count images of the particle of side `box`, each at a pose
// of uniform angle and a shift uniform in the disc of radius maxShift, plus
// noise of deviation noiseSd.
inline syntheticStack makeStack(int32_t count, sizeInt box, double maxShift, double noiseSd, uint32_t seed) {
  syntheticStack result;
  const imageReal<float> reference = particle(box);
  const sizeInt rows = reference.shape[0];
  const sizeInt cols = reference.shape[1];
  const cubicSpline spline(reference);
  result.images = stackReal<float>(count, rows, cols);
  noiseSource random(seed);
  const sizeInt values = rows * cols;
  for (int32_t i = 0; i < count; ++i) {
    const double angle = 360.0 * random.uniform();
    const double radius = maxShift * std::sqrt(random.uniform());
    const double direction = 2.0 * pi * random.uniform();
    const phi pose{angle, radius * std::sin(direction), radius * std::cos(direction)};
    imageReal<float> image = posed(spline, rows, cols, pose);
    for (sizeInt k = 0; k < values; ++k) image.data.data[k] += static_cast<float>(noiseSd * random.normal());
    result.images.data.set(static_cast<sizeInt>(i) * values, image.data);
    result.truth.push_back(pose);
  }
  return result;
}

}  // namespace syntheticParticles
