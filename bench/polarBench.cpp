/*
 * Times polarCorrelation on two equal square images of a smooth pattern, at sides 64, 128 and 256,
 * in microseconds; the images are built once per size before the timed loop, so only the
 * correlation is measured.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "core/imageReal.h"
#include "core/polar.h"

namespace {

// A smooth pattern without rotational symmetry, the same for both images.
imageReal<float> patternImage(sizeInt size) {
  imageReal<float> image(size, size);
  for (sizeInt i = 0; i < size; ++i)
    for (sizeInt j = 0; j < size; ++j)
      image.data.data[i * size + j] = static_cast<float>(std::sin(0.11 * i) * std::cos(0.07 * j + 0.003 * i * j));
  return image;
}

void polarCorrelationCall(benchmark::State& state) {
  const sizeInt size = static_cast<sizeInt>(state.range(0));
  const imageReal<float> a = patternImage(size);
  const imageReal<float> b = patternImage(size);
  // DoNotOptimize keeps the result in use so the compiler cannot drop the call.
  for (auto _ : state) benchmark::DoNotOptimize(polarCorrelation(a, b));
}

}  // namespace

BENCHMARK(polarCorrelationCall)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
