/*
 * Times alignFFTX on a pair in which the moving image is the fixed particle passed through
 * applyPhi, and centerImage on a particle passed through applyPhi, at sides 64, 128 and 256 in
 * milliseconds. Each benchmark builds its images once, before the timed loop, so only the call is
 * measured.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "align/centerImage.h"
#include "align/directAlignment.h"
#include "align/phi.h"
#include "core/imageReal.h"

namespace {

// Three smooth blobs without symmetry, scaled with the side.
imageReal<float> particleImage(sizeInt size) {
  struct blob {
    double row, col, sigma, height;  // fractions of the side from the centre
  };
  const blob blobs[] = {{-0.12, -0.03, 0.06, 1.0}, {0.05, 0.11, 0.055, 0.8}, {0.09, -0.09, 0.05, 0.6}};
  imageReal<float> image(size, size);
  for (sizeInt i = 0; i < size; ++i)
    for (sizeInt j = 0; j < size; ++j) {
      double v = 0.0;
      for (const blob& b : blobs) {
        const double dr = static_cast<double>(i - size / 2) / size - b.row;
        const double dc = static_cast<double>(j - size / 2) / size - b.col;
        // Each blob is a Gaussian with its sigma as a fraction of the side; 0.06 of a 128 side is
        // about 7.7 pixels.
        v += b.height * std::exp(-0.5 * (dr * dr + dc * dc) / (b.sigma * b.sigma));
      }
      image.data.data[i * size + j] = static_cast<float>(v);
    }
  return image;
}

void alignFFTXCall(benchmark::State& state) {
  const sizeInt size = static_cast<sizeInt>(state.range(0));
  const imageReal<float> fixed = particleImage(size);
  // The same phi at every side, so only the box size changes between rows.
  const imageReal<float> moving = applyPhi(fixed, phi{35.0, 3.0, -2.0});
  for (auto _ : state) benchmark::DoNotOptimize(alignFFTX(fixed, moving));
}

void centerImageCall(benchmark::State& state) {
  const sizeInt size = static_cast<sizeInt>(state.range(0));
  const imageReal<float> image = applyPhi(particleImage(size), phi{20.0, 2.0, -3.0});
  for (auto _ : state) benchmark::DoNotOptimize(centerImage(image));
}

}  // namespace

BENCHMARK(alignFFTXCall)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(centerImageCall)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
