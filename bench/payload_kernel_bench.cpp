// The payload kernel's paths in bytes per second, beside memcpy of the same
// size in the same run: run it and read the bytes_per_second column.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/kernel/payload_kernel.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sizes in cache, in the outer caches and in memory.
constexpr size_t kSizes[] = {16 << 10, 1 << 20, 64 << 20};

// Whole units only, since the shift drops the remainder: 16 << 10 gives "16KiB" and 1 << 20 gives
// "1MiB".
std::string size_label(size_t bytes) {
  return bytes >= (1 << 20) ? std::to_string(bytes >> 20) + "MiB"
                            : std::to_string(bytes >> 10) + "KiB";
}

// Seeding with the count makes the bytes repeatable, so memcpy and every kernel path work on
// identical input at a given size.
Bytes random_bytes(size_t count) {
  std::mt19937_64 rng(count);
  Bytes bytes(count);
  for (uint8_t& b : bytes) b = uint8_t(rng());
  return bytes;
}

void bench_memcpy(benchmark::State& state, size_t size) {
  const Bytes in = random_bytes(size);
  // Filling the buffer with zeros touches its pages here, so that first-touch page faults stay out
  // of the timed loop.
  Bytes out(size, 0);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), size);
    // Without this and the clobber below, the compiler could drop a copy whose result is never
    // read.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void bench_kernel(benchmark::State& state, const cod::KernelPath* path, size_t size) {
  const Bytes password = {'b', 'e', 'n', 'c', 'h', 'm', 'a', 'r', 'k'};
  const Bytes in = random_bytes(size);
  Bytes out(size, 0);
  // Built outside the loop, so the set-up from the password is not timed.
  cod::PayloadKernel kernel(password, *path);
  for (auto _ : state) {
    kernel.decipher(in, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

}  // namespace

int main(int argc, char** argv) {
  for (size_t size : kSizes) {
    const std::string label = size_label(size);
    benchmark::RegisterBenchmark(("memcpy/" + label).c_str(), bench_memcpy, size);
    for (const cod::KernelPath& path : cod::kernel_paths()) {
      if (!path.available()) continue;
      const std::string name = "kernel_" + std::string(path.name) + "/" + label;
      // The pointer is used only once the benchmarks run, so the path must outlive this loop.
      benchmark::RegisterBenchmark(name.c_str(), bench_kernel, &path, size);
    }
  }
  // Takes the library's own flags out of argv; whatever is left over is then reported as an error.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("fastest_path", std::string(cod::fastest_path().name));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
