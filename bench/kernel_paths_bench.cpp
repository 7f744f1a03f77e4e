// Every path of this build's kernel on one thread, beside the serial loop and
// memcpy of the same buffer: a plain program, so that the builds for other
// processors (ARM, under qemu-user here) run it as the host does. Each
// figure is the median of the rounds; the paths alternate within a round, so
// that a shared machine's load falls on all alike.
//
//   kernel_paths_bench [MIB [ROUNDS]]   (default 64, 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "core/kernel/payload_kernel.h"

namespace {

using cod::bench::median;
using cod::bench::seconds_of;

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const int rounds = std::max(1, argc > 2 ? std::atoi(argv[2]) : 5);
  const size_t size = mib << 20;
  std::vector<uint8_t> in(size), out(size, 0);
  std::mt19937_64 rng(size);
  for (uint8_t& b : in) b = uint8_t(rng());
  const std::vector<uint8_t> password = {'b', 'e', 'n', 'c', 'h', 'm', 'a', 'r', 'k'};

  std::vector<const cod::KernelPath*> paths;
  for (const cod::KernelPath& path : cod::kernel_paths()) {
    if (path.available()) {
      paths.push_back(&path);
    } else {
      std::printf("%s: in this build, not on this CPU\n", std::string(path.name).c_str());
    }
  }
  std::vector<std::vector<double>> times(paths.size());
  std::vector<double> copy_times;
  for (int round = 0; round < rounds; ++round) {
    copy_times.push_back(seconds_of([&] { std::memcpy(out.data(), in.data(), size); }));
    for (size_t p = 0; p < paths.size(); ++p) {
      cod::PayloadKernel kernel(password, *paths[p]);
      times[p].push_back(seconds_of([&] { kernel.decipher(in, out); }));
    }
  }
  const double copy_rate = double(size) / median(copy_times) / 1e9;
  std::printf("%zu MiB buffer, one thread, median of %d rounds, GB/s (1e9 bytes per second)\n", mib,
              rounds);
  std::printf("%-8s %9s %11s %13s\n", "path", "GB/s", "vs serial", "vs memcpy");
  std::printf("%-8s %9.2f %11s %13s\n", "memcpy", copy_rate, "", "");
  const double serial_rate = double(size) / median(times[0]) / 1e9;
  for (size_t p = 0; p < paths.size(); ++p) {
    const double rate = double(size) / median(times[p]) / 1e9;
    std::printf("%-8s %9.2f %10.2fx %12.2fx\n", std::string(paths[p]->name).c_str(), rate,
                rate / serial_rate, rate / copy_rate);
  }
  return 0;
}
