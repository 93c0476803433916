#pragma once

// Test data for the benchmarks: the shipped 64 x 64 reference scaled to any
// box, and images made from it with a random turn, a random shift (within a
// disc of box/16 pixels) and white Gaussian noise.

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "align/phi.h"
#include "core/imageReal.h"
#include "core/mathConstants.h"
#include "core/resample.h"
#include "io/mrcFile.h"

namespace syntheticStack {

// Bilinear upscaling about the image centre, so the particle keeps its share
// of the box.
inline imageReal<float> scaled(const imageReal<float>& image, int32_t box) {
  imageReal<float> result(box, box);
  const float factor = static_cast<float>(image.rows()) / static_cast<float>(box);
  for (int32_t i = 0; i < box; ++i)
    for (int32_t j = 0; j < box; ++j)
      result.data.data[static_cast<sizeInt>(i) * box + j] =
          interBiLinear2Loop(image, static_cast<float>(i) * factor, static_cast<float>(j) * factor);
  return result;
}

// Signal scaled to unit standard deviation over its non-zero support, so that
// a noise deviation of 1 is a signal-to-noise ratio of about 1.
inline imageReal<float> normalised(const imageReal<float>& image) {
  double sum = 0.0;
  double squares = 0.0;
  sizeInt n = 0;
  for (sizeInt k = 0; k < image.data.size; ++k) {
    const double v = image.data.data[k];
    if (v == 0.0) continue;
    sum += v;
    squares += v * v;
    ++n;
  }
  if (n == 0) return image;
  const double mean = sum / static_cast<double>(n);
  const double sd = std::sqrt(squares / static_cast<double>(n) - mean * mean);
  return sd > 0.0 ? image / static_cast<float>(sd) : image;
}

// The shipped reference at the given box, normalised.
inline imageReal<float> particle(int32_t box) {
  mrcFile referenceFile;
  referenceFile.read(std::string(QORV_DATA_DIR) + "/sample_reference.mrc");
  return normalised(scaled(referenceFile.dataReal.pieceGet(0), box));
}

struct view {
  imageReal<float> image;
  phi truth;  // the turn and shift that made the image from the particle
};

// Draws one view after another from one engine, so a seed fixes the list.
class viewMaker {
public:
  viewMaker(const imageReal<float>& particleImage, double noiseSd, unsigned seed)
      : source(particleImage), engine(seed), noise(0.0f, static_cast<float>(noiseSd)) {}

  view next() {
    const double box = static_cast<double>(source.rows());
    const double angle = 360.0 * unit(engine);
    const double radius = box / 16.0 * std::sqrt(unit(engine));
    const double direction = 2.0 * pi * unit(engine);
    const phi truth{angle, radius * std::sin(direction), radius * std::cos(direction)};
    imageReal<float> image = shift(rotate(source, static_cast<float>(truth.angle)), static_cast<float>(truth.rowShift),
                                   static_cast<float>(truth.colShift));
    for (sizeInt k = 0; k < image.data.size; ++k) image.data.data[k] += noise(engine);
    return view{std::move(image), truth};
  }

private:
  imageReal<float> source;
  std::mt19937 engine;
  std::uniform_real_distribution<double> unit{0.0, 1.0};
  std::normal_distribution<float> noise;
};

}  // namespace syntheticStack
