// Reading and writing of MRC stacks against copying the same file with cp on
// the same disk: a 256 MiB mode-2 stack (4096 images of 128 x 128) and a
// mode-1 stack of the same shape. Rates are file bytes per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/allocatorTuning.h"
#include "io/mrcFile.h"

namespace {

namespace fs = std::filesystem;

constexpr sizeInt benchCount = 4096;
constexpr sizeInt benchSide = 128;
constexpr int64_t benchValues = int64_t(benchCount) * benchSide * benchSide;

stackReal<float> benchStack() {
  stackReal<float> s(benchCount, benchSide, benchSide);
  for (int64_t k = 0; k < benchValues; ++k) s.data.data[k] = static_cast<float>(k % 4093) * 0.25f - 500.0f;
  return s;
}

// A mode-1 file of the bench shape, written by hand: the writer only makes mode 2.
void writeMode1(const std::string& path) {
  mrcHeader h;
  h.nx = benchSide;
  h.ny = benchSide;
  h.nz = benchCount;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  h.write(out, 1);
  std::vector<int16_t> block(benchSide * benchSide);
  for (sizeInt i = 0; i < benchCount; ++i) {
    for (size_t k = 0; k < block.size(); ++k) block[k] = static_cast<int16_t>((i * 131 + int64_t(k)) % 60000 - 30000);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 2));
  }
  out.close();
  if (!out) std::fprintf(stderr, "could not write %s\n", path.c_str());
}

int64_t fileBytes(const std::string& path) { return static_cast<int64_t>(fs::file_size(path)); }

void bmWrite(benchmark::State& state, const std::string& path) {
  mrcFile file;
  file.setData(benchStack());
  for (auto _ : state) file.write(path);
  state.SetBytesProcessed(state.iterations() * fileBytes(path));
}

void bmRead(benchmark::State& state, const std::string& path) {
  for (auto _ : state) {
    mrcFile file;
    file.read(path);
    benchmark::DoNotOptimize(file.dataReal.data.data.get());
  }
  state.SetBytesProcessed(state.iterations() * fileBytes(path));
}

// The part of reading that is not the reader's own work: a fresh stack of the
// bench shape, its pages touched for the first time (costly on some VMs).
void bmFreshStack(benchmark::State& state) {
  for (auto _ : state) {
    stackReal<float> s(benchCount, benchSide, benchSide);
    benchmark::DoNotOptimize(s.data.data.get());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t(mrcHeaderBytes) + benchValues * int64_t(sizeof(float))));
}

void bmCopy(benchmark::State& state, const std::string& from, const std::string& to) {
  const std::string command = "cp '" + from + "' '" + to + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
  state.SetBytesProcessed(state.iterations() * fileBytes(from));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // As the programs do at start.
  tuneAllocator();
  char pattern[] = "/tmp/mrcBench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string folder = pattern;
  const std::string mode2 = folder + "/mode2.mrcs";
  const std::string mode1 = folder + "/mode1.mrcs";
  {
    mrcFile file;
    file.setData(benchStack());
    file.write(mode2);
  }
  writeMode1(mode1);

  // Writing and cp are timed with the destination already in the page cache
  // (warm-up); reading always fills a fresh stack, as every caller does.
  benchmark::RegisterBenchmark("writeMode2", bmWrite, folder + "/written.mrcs")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinWarmUpTime(1);
  benchmark::RegisterBenchmark("readMode2", bmRead, mode2)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("readMode1", bmRead, mode1)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("freshStack", bmFreshStack)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("cpMode2", bmCopy, mode2, folder + "/copy2.mrcs")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinWarmUpTime(1);
  benchmark::RegisterBenchmark("cpMode1", bmCopy, mode1, folder + "/copy1.mrcs")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinWarmUpTime(1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(folder);
  return 0;
}
