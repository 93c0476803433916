// Cost of the real-image filters at the sizes their callers use:
// convolutionFourier with a 3 x 3 kernel at 400 x 400 and 512 x 512 (the
// transforms run on the odd grids 403 x 403 and 515 x 515), and denoiseSS at
// 128 x 128. "fft2/grid" is one forward transform of the convolution's grid,
// of which a call makes two forward and one inverse.

#include <benchmark/benchmark.h>

#include <cmath>

#include "core/allocatorTuning.h"
#include "core/fft.h"
#include "core/filters.h"
#include "core/imageReal.h"

namespace {

imageReal<float> patternImage(sizeInt size) {
  imageReal<float> image(size, size);
  for (sizeInt i = 0; i < size; ++i)
    for (sizeInt j = 0; j < size; ++j)
      image.data.data[i * size + j] = static_cast<float>(std::sin(0.11 * i) * std::cos(0.07 * j + 0.003 * i * j));
  return image;
}

imageReal<double> smoothingKernel() {
  imageReal<double> kernel(3, 3);
  const double weights[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
  for (int k = 0; k < 9; ++k) kernel.data.data[k] = weights[k] / 16.0;
  return kernel;
}

void convolutionFourierCall(benchmark::State& state) {
  const imageReal<float> image = patternImage(static_cast<sizeInt>(state.range(0)));
  const imageReal<double> kernel = smoothingKernel();
  for (auto _ : state) {
    imageReal<float> result = convolutionFourier(image, kernel);
    benchmark::DoNotOptimize(result.data.data.get());
  }
}

void gridTransform(benchmark::State& state) {
  const sizeInt grid = static_cast<sizeInt>(state.range(0)) + 3;
  const imageReal<double> image = patternImage(grid).asType<double>();
  for (auto _ : state) {
    imageComplex spectrum = fft2(image);
    benchmark::DoNotOptimize(spectrum.data.data.get());
  }
}

void denoiseSSCall(benchmark::State& state) {
  const imageReal<float> image = patternImage(static_cast<sizeInt>(state.range(0)));
  for (auto _ : state) {
    imageReal<float> result = denoiseSS(image);
    benchmark::DoNotOptimize(result.data.data.get());
  }
}

}  // namespace

BENCHMARK(convolutionFourierCall)->Name("convolutionFourier/3x3")->Arg(400)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(gridTransform)->Name("fft2/grid")->Arg(400)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(denoiseSSCall)->Name("denoiseSS")->Arg(128)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The programs tune the allocator at start; measure under the same setting.
  tuneAllocator();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
