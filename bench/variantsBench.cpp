// One call of each further estimator at the box sizes users run, and the
// particle-window search on the large micrograph-sized images it is meant for.
// Every call makes its own transforms and plans by design.
#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <sstream>

#include "align/alignPower.h"
#include "align/fftAlignment.h"
#include "align/particleCentre.h"
#include "align/phaseCorrelation.h"
#include "align/phi.h"
#include "core/allocatorTuning.h"
#include "core/imageReal.h"

namespace {

// Two smooth, non-symmetric blobs centred at (cr, cc) as fractions of the side.
imageReal<float> particle(sizeInt side, double cr, double cc) {
  imageReal<float> image(side, side);
  for (sizeInt i = 0; i < side; ++i)
    for (sizeInt j = 0; j < side; ++j) {
      const double r = static_cast<double>(i) / side - cr + 0.1;
      const double c = static_cast<double>(j) / side - cc;
      const double r2 = static_cast<double>(i) / side - cr - 0.1;
      const double c2 = static_cast<double>(j) / side - cc + 0.05;
      image.data.data[i * side + j] = static_cast<float>(2.0 * std::exp(-(r * r / 0.004 + c * c / 0.012)) +
                                                         std::exp(-(r2 * r2 + c2 * c2) / 0.003) + 0.1);
    }
  return image;
}

struct pair {
  imageReal<float> fixed;
  imageReal<float> moving;
};

pair makePair(sizeInt side) {
  tuneAllocator();
  imageReal<float> fixed = particle(side, 0.5, 0.5);
  imageReal<float> moving = applyPhi(fixed, phi{37.0, 2.0, -3.0});
  return pair{fixed, moving};
}

template <phi (*method)(const imageReal<float>&, const imageReal<float>&)>
void estimator(benchmark::State& state) {
  const pair p = makePair(state.range(0));
  // The vote writes a line per call; keep it out of the report.
  std::ostringstream sink;
  std::streambuf* saved = std::cout.rdbuf(sink.rdbuf());
  for (auto _ : state) {
    benchmark::DoNotOptimize(method(p.fixed, p.moving));
    sink.str("");
  }
  std::cout.rdbuf(saved);
}

void shiftPolarSearch(benchmark::State& state) {
  const pair p = makePair(state.range(0));
  const int32_t shifts = static_cast<int32_t>(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(alignShiftPolar(p.fixed, p.moving, shifts, shifts));
}

void particleWindow(benchmark::State& state) {
  tuneAllocator();
  const imageReal<float> image = particle(state.range(0), 0.4, 0.6);
  for (auto _ : state) benchmark::DoNotOptimize(coordParticle(image));
}

}  // namespace

BENCHMARK(estimator<shiftFFT>)->Name("shiftFFT")->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(estimator<rotateFFT>)->Name("rotateFFT")->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(estimator<alignPower>)->Name("alignPower")->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(estimator<alignFFT>)->Name("alignFFT")->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(estimator<alignFFT2>)->Name("alignFFT2")->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(estimator<alignParticle>)->Name("alignParticle")->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(shiftPolarSearch)->Name("alignShiftPolar")->ArgsProduct({{64, 128}, {1, 3}})->Unit(benchmark::kMicrosecond);
BENCHMARK(particleWindow)->Name("coordParticle")->Arg(400)->Arg(512)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
