// Two-pass labelling of 512 x 512 binary images: random pixels at 30 % and
// 55 % foreground (many small domains and many merges; 55 % is near the point
// where one domain spans the image), and a few large discs (few labels).

#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/connectedDomain.h"
#include "core/imageReal.h"
#include "core/minimalStandard.h"

namespace {

constexpr sizeInt benchSize = 512;

imageReal<int> randomImage(int percent) {
  imageReal<int> image(benchSize, benchSize);
  minimalStandard generator(2024);
  for (sizeInt k = 0; k < image.data.size; ++k)
    image.data.data[k] = static_cast<int>(generator.next() % 100) < percent ? 1 : 0;
  return image;
}

imageReal<int> discImage() {
  imageReal<int> image(benchSize, benchSize);
  for (sizeInt i = 0; i < benchSize; ++i)
    for (sizeInt j = 0; j < benchSize; ++j) {
      const sizeInt di = i % 128 - 64;
      const sizeInt dj = j % 128 - 64;
      image.data.data[i * benchSize + j] = di * di + dj * dj < 50 * 50 ? 1 : 0;
    }
  return image;
}

void labelRandom(benchmark::State& state) {
  const imageReal<int> image = randomImage(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    imageReal<int> labels = connectDomainTwoPass(image);
    benchmark::DoNotOptimize(labels.data.data.get());
  }
}

void labelDiscs(benchmark::State& state) {
  const imageReal<int> image = discImage();
  for (auto _ : state) {
    imageReal<int> labels = connectDomainTwoPass(image);
    benchmark::DoNotOptimize(labels.data.data.get());
  }
}

}  // namespace

BENCHMARK(labelRandom)->Name("connectDomainTwoPass/random")->Arg(30)->Arg(55)->Unit(benchmark::kMillisecond);
BENCHMARK(labelDiscs)->Name("connectDomainTwoPass/discs")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
