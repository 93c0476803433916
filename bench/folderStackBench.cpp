// The folder-backed reference and refinement against their in-memory twins,
// on stacks of 128 x 128 images. Every run happens in a child process of its
// own, so that its peak resident memory can be told apart: the figure is the
// growth of the child's peak over what it had at the start, and includes the
// building of the in-memory stack (the folder forms read their images one at a
// time). The times, wall and processor, are those of the one call alone.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "align/directAlignment.h"
#include "align/folderReference.h"
#include "align/folderRefinement.h"
#include "align/phi.h"
#include "align/reference.h"
#include "align/refinement.h"
#include "core/allocatorTuning.h"
#include "core/imageReal.h"
#include "core/stackReal.h"
#include "io/fileStack.h"
#include "io/mrcFile.h"

namespace {

namespace fs = std::filesystem;

constexpr sizeInt side = 128;
const fs::path root = fs::temp_directory_path() / ("folderStackBench_" + std::to_string(getpid()));

// Two smooth, non-symmetric blobs.
imageReal<float> particle() {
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

std::string sourceFolder(int count) { return (root / ("src" + std::to_string(count))).string() + "/"; }

// One file per image, made one image at a time, so the parent holds no stack
// that the children would inherit.
void makeSources(int count) {
  const imageReal<float> base = particle();
  std::mt19937 random(7);
  std::uniform_real_distribution<double> angle(0.0, 360.0);
  std::uniform_real_distribution<double> offset(-4.0, 4.0);
  std::normal_distribution<float> noise(0.0f, 0.3f);
  fs::create_directories(sourceFolder(count));
  for (int k = 0; k < count; ++k) {
    imageReal<float> image = applyPhi(base, phi{angle(random), offset(random), offset(random)});
    for (sizeInt v = 0; v < image.data.size; ++v) image.data.data[v] += noise(random);
    char name[16];
    std::snprintf(name, sizeof name, "%04d.mrcs", k);
    mrcFile(image).write(sourceFolder(count) + name);
  }
}

fileStack folderCopy(int count) {
  return fileStack(sourceFolder(count), "*.mrcs", (root / "work").string() + "/", (root / "aux").string() + "/");
}

stackReal<float> memoryStack(int count) {
  const fileStack files = folderCopy(count);
  stackReal<float> stack(count, side, side);
  for (int k = 0; k < count; ++k) stack.data.set(k * side * side, files.pieceGet(k).data);
  return stack;
}

double kibibytesOf(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0) return std::stod(line.substr(key.size()));
  return 0.0;
}

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The wall and processor seconds of one call; the processor time (user and
// system) is the steadier figure on a loaded machine.
struct callTimes {
  double wall = 0.0;
  double cpu = 0.0;
};

template <typename timed>
callTimes timesOf(const timed& call) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = processSeconds();
  call();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), processSeconds() - cpuStart};
}

// Runs prepareAndTime in a child; it returns the times of the timed call.
template <typename runner>
void inChild(benchmark::State& state, const runner& prepareAndTime) {
  for (auto _ : state) {
    int channel[2];
    if (pipe(channel) != 0) {
      state.SkipWithError("pipe failed");
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      const double startKiB = kibibytesOf("VmRSS");
      const callTimes times = prepareAndTime();
      const double figures[3] = {times.wall, times.cpu, (kibibytesOf("VmHWM") - startKiB) / 1024.0};
      const bool sent = write(channel[1], figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
      _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    double figures[3] = {0.0, 0.0, 0.0};
    const bool received = read(channel[0], figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the child run failed");
      return;
    }
    state.SetIterationTime(figures[0]);
    state.counters["cpuSeconds"] = figures[1];
    state.counters["peakMiB"] = figures[2];
  }
}

void folderReference(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  inChild(state, [count] {
    const fileStack stack = folderCopy(count);
    return timesOf([&] { benchmark::DoNotOptimize(reference(stack, alignFFTX)); });
  });
}

void memoryReference(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  inChild(state, [count] {
    const stackReal<float> stack = memoryStack(count);
    return timesOf([&] { benchmark::DoNotOptimize(reference(stack, alignFFTX)); });
  });
}

void folderRefinement(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  inChild(state, [count] {
    const fileStack stack = folderCopy(count);
    imageReal<float> ref = stack.pieceGet(0);
    return timesOf([&] { refinement(stack, ref, alignFFTX); });
  });
}

void memoryRefinement(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  inChild(state, [count] {
    stackReal<float> stack = memoryStack(count);
    imageReal<float> ref = stack.pieceGet(0);
    return timesOf([&] { refinement(stack, ref, alignFFTX, true); });
  });
}

}  // namespace

BENCHMARK(folderReference)->Arg(50)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(memoryReference)->Arg(50)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(folderRefinement)->Arg(50)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(memoryRefinement)->Arg(50)->Arg(200)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  tuneAllocator();
  benchmark::Initialize(&argc, argv);
  for (int count : {50, 200}) makeSources(count);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(root);
  return 0;
}
