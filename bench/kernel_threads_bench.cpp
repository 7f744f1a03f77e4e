// The payload kernel shared among 1 to N threads on one large buffer, beside
// memcpy of the same buffer by the same number of threads. The two alternate
// within each round, so that a shared machine's load falls on both alike;
// each figure is the median of the rounds.
//
//   kernel_threads_bench [MIB [MAX_THREADS [ROUNDS]]]   (default 512, the cores, 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include "bench/bench_timing.h"
#include "core/kernel/payload_kernel.h"
#include "core/kernel/worker_team.h"

namespace {

using cod::bench::median;
using cod::bench::seconds_of;

// Each member copies its own slice, as the kernel's members work their own chunks.
void parallel_copy(cod::WorkerTeam& team, std::span<const uint8_t> in, std::span<uint8_t> out) {
  auto copy_slice = [&](unsigned member) {
    const size_t slice = in.size() / team.members();
    const size_t begin = member * slice;
    const size_t end = member + 1 == team.members() ? in.size() : begin + slice;
    std::memcpy(out.data() + begin, in.data() + begin, end - begin);
  };
  team.run(copy_slice, team.members());
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 512;
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned max_threads = argc > 2 ? unsigned(std::strtoul(argv[2], nullptr, 10)) : cores;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  const size_t size = mib << 20;

  std::vector<uint8_t> in(size), out(size, 0);
  std::mt19937_64 rng(size);
  for (uint8_t& b : in) b = uint8_t(rng());
  const std::vector<uint8_t> password = {'b', 'e', 'n', 'c', 'h', 'm', 'a', 'r', 'k'};
  const cod::KernelPath& path = cod::fastest_path();

  std::printf("%zu MiB buffer, %s path, median of %d rounds, GB/s (1e9 bytes per second)\n", mib,
              std::string(path.name).c_str(), rounds);
  std::printf("%7s %9s %9s %15s %14s\n", "threads", "memcpy", "kernel", "kernel/memcpy",
              "vs 1 thread");
  double one_thread = 0;
  for (unsigned threads = 1; threads <= max_threads; ++threads) {
    cod::WorkerTeam team(threads);
    cod::PayloadKernel kernel(password, path, threads);
    std::vector<double> copy_times, kernel_times;
    for (int round = 0; round < rounds; ++round) {
      copy_times.push_back(seconds_of([&] { parallel_copy(team, in, out); }));
      kernel_times.push_back(seconds_of([&] { kernel.decipher(in, out); }));
    }
    const double copy_rate = double(size) / median(copy_times) / 1e9;
    const double kernel_rate = double(size) / median(kernel_times) / 1e9;
    if (threads == 1) one_thread = kernel_rate;
    std::printf("%7u %9.2f %9.2f %15.2f %13.2fx\n", threads, copy_rate, kernel_rate,
                kernel_rate / copy_rate, kernel_rate / one_thread);
  }
  return 0;
}
