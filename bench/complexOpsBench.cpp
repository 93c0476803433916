/*
 * Times one call each of five complex-image operations (polarFront, polarBack, rotate, hanning,
 * butterworthLow) on one square test pattern at sides 128, 256 and 512. Each benchmark builds its
 * input once, before the timed loop, so only the call itself is measured. boxSizes gives all five
 * the same sides and the microsecond unit.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "core/allocatorTuning.h"
#include "core/complexButterworth.h"
#include "core/complexPolar.h"
#include "core/complexWarp.h"
#include "core/complexWindows.h"
#include "core/imageComplex.h"

namespace {

// A smooth complex pattern without rotational symmetry and without zeros, so
// the polar scattering leaves only its own holes.
imageComplex patternImage(sizeInt size) {
  imageComplex image(size, size);
  for (sizeInt i = 0; i < size; ++i)
    for (sizeInt j = 0; j < size; ++j) {
      // The product of sine and cosine lies in [-1, 1], so the real part stays between 1 and 3 and
      // no pixel is zero.
      image.data.data[i * size + j][0] = 2.0 + std::sin(0.11 * i) * std::cos(0.07 * j + 0.003 * i * j);
      image.data.data[i * size + j][1] = std::cos(0.05 * i - 0.09 * j);
    }
  return image;
}

void polarFrontCall(benchmark::State& state) {
  const imageComplex image = patternImage(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(polarFront(image, false));
}

void polarBackCall(benchmark::State& state) {
  const imageComplex image = patternImage(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(polarBack(image, false));
}

void rotateCall(benchmark::State& state) {
  const imageComplex image = patternImage(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(rotate(image, 17.0f));
}

void hanningCall(benchmark::State& state) {
  const imageComplex image = patternImage(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(hanning(image));
}

void butterworthLowCall(benchmark::State& state) {
  const imageComplex image = patternImage(state.range(0));
  // The centre is the middle pixel in both axes, e.g. {64, 64} at side 128, while the 20.0 and the
  // order 2 stay the same at every side.
  const int32_t centre[2] = {static_cast<int32_t>(state.range(0) / 2), static_cast<int32_t>(state.range(0) / 2)};
  for (auto _ : state) benchmark::DoNotOptimize(butterworthLow(image, centre, 20.0f, 2));
}

void boxSizes(benchmark::internal::Benchmark* b) { b->Arg(128)->Arg(256)->Arg(512)->Unit(benchmark::kMicrosecond); }

}  // namespace

BENCHMARK(polarFrontCall)->Apply(boxSizes);
BENCHMARK(polarBackCall)->Apply(boxSizes);
BENCHMARK(rotateCall)->Apply(boxSizes);
BENCHMARK(hanningCall)->Apply(boxSizes);
BENCHMARK(butterworthLowCall)->Apply(boxSizes);

int main(int argc, char** argv) {
  // The programs tune the allocator at start; measure under the same setting.
  tuneAllocator();
  benchmark::Initialize(&argc, argv);
  // Unknown arguments end the run with status 1 before any benchmark starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
