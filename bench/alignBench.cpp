// One call of the shift estimate and of the two spectral methods at the box
// sizes users run. Each method call makes its own transforms and plans by
// design; these figures show what one image pair costs.
#include <benchmark/benchmark.h>

#include <cmath>

#include "align/localMaximum.h"
#include "align/mainDirection.h"
#include "align/phi.h"
#include "align/shiftEstimate.h"
#include "core/allocatorTuning.h"
#include "core/imageReal.h"

namespace {

// Two smooth, non-symmetric blobs; the moving image is the fixed one turned
// and moved, so the methods do their normal work.
imageReal<float> particle(sizeInt side) {
  imageReal<float> image(side, side);
  for (sizeInt i = 0; i < side; ++i)
    for (sizeInt j = 0; j < side; ++j) {
      const double r = static_cast<double>(i) / side - 0.4;
      const double c = static_cast<double>(j) / side - 0.55;
      const double r2 = static_cast<double>(i) / side - 0.6;
      const double c2 = static_cast<double>(j) / side - 0.45;
      image.data.data[i * side + j] =
          static_cast<float>(2.0 * std::exp(-(r * r / 0.004 + c * c / 0.012)) + std::exp(-(r2 * r2 + c2 * c2) / 0.003));
    }
  return image;
}

struct pair {
  imageReal<float> fixed;
  imageReal<float> moving;
};

pair makePair(sizeInt side) {
  tuneAllocator();
  imageReal<float> fixed = particle(side);
  imageReal<float> moving = applyPhi(fixed, phi{37.0, 2.0, -3.0});
  return pair{fixed, moving};
}

void shiftEstimate(benchmark::State& state) {
  const pair p = makePair(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(shiftFFTX(p.fixed, p.moving));
}

void localMaximum(benchmark::State& state) {
  const pair p = makePair(state.range(0));
  const bool fine = state.range(1) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(alignPeak(p.fixed, p.moving, -1, fine));
}

void mainDirection(benchmark::State& state) {
  const pair p = makePair(state.range(0));
  const bool fine = state.range(1) != 0;
  const int32_t lowWidth = static_cast<int32_t>(state.range(0) / 4);
  for (auto _ : state) benchmark::DoNotOptimize(alignShape(p.fixed, p.moving, lowWidth, -1, -1.0f, fine));
}

}  // namespace

BENCHMARK(shiftEstimate)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(localMaximum)->ArgsProduct({{64, 128, 256}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(mainDirection)->ArgsProduct({{64, 128, 256}, {0, 1}})->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
