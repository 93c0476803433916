// Cost of one transform call against its floor.
//
// A call of fft2Half / ifft2Half makes its own plan and buffers by design. The
// floor is what no such call can avoid: planning (FFTW_ESTIMATE), executing
// and destroying the same FFTW transform on buffers allocated once. Divide the
// time of "ours/N" by the time of "floor/N" for the per-call overhead; the
// "perCallMalloc" rows show the floor plus fresh fftw_malloc buffers per call,
// which is where untuned allocation loses its time at 128 x 128 and above.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/allocatorTuning.h"
#include "core/fft.h"

namespace {

struct fftwFree {
  void operator()(void* p) const { fftw_free(p); }
};

imageReal<double> testImage(int32_t n) {
  imageReal<double> image(n, n);
  for (int64_t k = 0; k < image.data.size; ++k) image.data.data[k] = std::sin(0.37 * k) + 0.25 * std::cos(0.011 * k);
  return image;
}

double* allocateReal(int64_t count) { return static_cast<double*>(fftw_malloc(sizeof(double) * count)); }

fftw_complex* allocateComplex(int64_t count) {
  return static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * count));
}

void floorForward(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const imageReal<double> image = testImage(n);
  std::unique_ptr<double[], fftwFree> in(allocateReal(int64_t{n} * n));
  std::unique_ptr<fftw_complex[], fftwFree> out(allocateComplex(int64_t{n} * (n / 2 + 1)));
  std::copy_n(image.data.data.get(), image.data.size, in.get());
  for (auto _ : state) {
    fftw_plan plan = fftw_plan_dft_r2c_2d(n, n, in.get(), out.get(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
}

void floorInverse(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const imageComplex spectrum = fft2Half(testImage(n));
  std::unique_ptr<fftw_complex[], fftwFree> in(allocateComplex(spectrum.data.size));
  std::unique_ptr<double[], fftwFree> out(allocateReal(int64_t{n} * n));
  for (auto _ : state) {
    // A complex-to-real transform overwrites its input: refill it untimed
    // (manual timing, cheaper and steadier than pausing the timer), so that
    // every execution sees a proper spectrum and no drifting values.
    std::copy_n(&spectrum.data.data[0][0], 2 * spectrum.data.size, &in[0][0]);
    const auto start = std::chrono::steady_clock::now();
    fftw_plan plan = fftw_plan_dft_c2r_2d(n, n, in.get(), out.get(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void perCallMallocForward(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const imageReal<double> image = testImage(n);
  for (auto _ : state) {
    std::unique_ptr<double[], fftwFree> in(allocateReal(int64_t{n} * n));
    std::unique_ptr<fftw_complex[], fftwFree> out(allocateComplex(int64_t{n} * (n / 2 + 1)));
    fftw_plan plan = fftw_plan_dft_r2c_2d(n, n, in.get(), out.get(), FFTW_ESTIMATE);
    std::copy_n(image.data.data.get(), image.data.size, in.get());
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
}

void oursForward(benchmark::State& state) {
  const imageReal<double> image = testImage(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    imageComplex spectrum = fft2Half(image);
    benchmark::DoNotOptimize(spectrum.data.data.get());
  }
}

void oursInverse(benchmark::State& state) {
  const imageComplex spectrum = fft2Half(testImage(static_cast<int32_t>(state.range(0))));
  for (auto _ : state) {
    imageReal<double> image = ifft2Half(spectrum);
    benchmark::DoNotOptimize(image.data.data.get());
  }
}

// The machine is shared: the fastest repetition is the least disturbed one.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void boxSizes(benchmark::internal::Benchmark* b) {
  b->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
}

}  // namespace

BENCHMARK(floorForward)->Name("fft2Half/floor")->Apply(boxSizes);
BENCHMARK(oursForward)->Name("fft2Half/ours")->Apply(boxSizes);
BENCHMARK(perCallMallocForward)->Name("fft2Half/perCallMalloc")->Apply(boxSizes);
BENCHMARK(floorInverse)->Name("ifft2Half/floor")->UseManualTime()->Apply(boxSizes);
BENCHMARK(oursInverse)->Name("ifft2Half/ours")->Apply(boxSizes);

int main(int argc, char** argv) {
  // The programs tune the allocator at start; measure under the same setting.
  tuneAllocator();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
