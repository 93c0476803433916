// The floor of one Direct Alignment: the ring transforms its rotation steps
// need, planned, executed and destroyed on buffers allocated once, against
// the alignment itself on the same pairs. Every rotation step correlates two
// polar representations (each ring but the outermost transformed) and takes
// one inverse transform of the summed spectrum; the number of steps is read
// from the two chains of each pair.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "align/directAlignment.h"
#include "bench/syntheticStack.h"
#include "core/allocatorTuning.h"
#include "core/mathConstants.h"

namespace {

constexpr int pairCount = 16;

struct alignmentCase {
  imageReal<float> fixed;
  std::vector<imageReal<float>> moving;
  int64_t rotationSteps = 0;  // over all pairs
};

alignmentCase makeCase(int32_t box) {
  alignmentCase c;
  c.fixed = syntheticStack::particle(box);
  syntheticStack::viewMaker maker(c.fixed, 1.0, 2026u);
  for (int k = 0; k < pairCount; ++k) {
    c.moving.push_back(maker.next().image);
    c.rotationSteps += runDirectChain(c.fixed, c.moving.back(), true).iterations;
    c.rotationSteps += runDirectChain(c.fixed, c.moving.back(), false).iterations;
  }
  return c;
}

// Ring lengths of one polar representation, as the rings are laid out: radii
// rows/5 ... rows/2, 2 trunc(pi r) samples each.
std::vector<int> ringLengths(int32_t box) {
  std::vector<int> lengths;
  for (int r = box / 5; r <= box / 2; ++r) lengths.push_back(2 * static_cast<int>(std::trunc(pi * r)));
  return lengths;
}

void directAlignment(benchmark::State& state) {
  const alignmentCase c = makeCase(static_cast<int32_t>(state.range(0)));
  for (auto _ : state)
    for (const imageReal<float>& moving : c.moving) benchmark::DoNotOptimize(alignFFTX(c.fixed, moving));
  state.counters["perAlignment"] = benchmark::Counter(
      static_cast<double>(pairCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Both benchmarks report the same counters, as the CSV and JSON reporters need.
  state.counters["steps/alignment"] = static_cast<double>(c.rotationSteps) / pairCount;
}

void ringTransformFloor(benchmark::State& state) {
  const int32_t box = static_cast<int32_t>(state.range(0));
  const alignmentCase c = makeCase(box);
  const std::vector<int> lengths = ringLengths(box);
  const int longest = lengths.back();
  double* in = fftw_alloc_real(static_cast<size_t>(longest));
  fftw_complex* out = fftw_alloc_complex(static_cast<size_t>(longest / 2 + 1));
  for (int k = 0; k < longest; ++k) in[k] = std::sin(0.1 * k);
  const int inverseLength = lengths[lengths.size() - 2];  // the longest ring with a spectrum
  for (auto _ : state) {
    for (int64_t step = 0; step < c.rotationSteps; ++step) {
      for (int side = 0; side < 2; ++side)
        for (size_t ring = 0; ring + 1 < lengths.size(); ++ring) {
          fftw_plan plan = fftw_plan_dft_r2c_1d(lengths[ring], in, out, FFTW_ESTIMATE);
          fftw_execute(plan);
          fftw_destroy_plan(plan);
        }
      fftw_plan plan = fftw_plan_dft_c2r_1d(inverseLength, out, in, FFTW_ESTIMATE);
      fftw_execute(plan);
      fftw_destroy_plan(plan);
      for (int k = 0; k < longest; ++k) in[k] = std::sin(0.1 * k);
    }
  }
  fftw_free(out);
  fftw_free(in);
  state.counters["perAlignment"] = benchmark::Counter(
      static_cast<double>(pairCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["steps/alignment"] = static_cast<double>(c.rotationSteps) / pairCount;
}

}  // namespace

BENCHMARK(directAlignment)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(ringTransformFloor)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The programs tune the allocator at start; measure under the same setting.
  tuneAllocator();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
