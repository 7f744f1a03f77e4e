// The ways the payload kernel can run: one table of paths, which the kernel,
// its benchmarks and its tests all read. A new path is a tile file of its
// own (see bitplane_tile.h) and one row of the table in kernel_path.cpp.
#pragma once

#include <stdint.h>

#include <iterator>
#include <span>
#include <string_view>

#include "core/kernel/bitplane_tile.h"

namespace cod {

struct KernelPath {
  std::string_view name;
  // Whether this CPU, and its system, can run the path. The table holds only
  // the paths this build has.
  bool (*available)();
  // The bit-plane stages, through which threads share a chunk's tiles;
  // null for the serial loop, which has no planes.
  const bitplane::TileStages* stages;
  // Works one tile whole on the calling thread, where the path has a faster
  // way to than its stages in turn; else null.
  uint8_t (*whole_tile)(const uint8_t* in, uint8_t* out, const uint8_t* keys, uint8_t state);

  bool operator==(const KernelPath& other) const { return this == &other; }
};

// This build's paths, slowest first: a later path is faster where the CPU
// has it. The first is the serial loop, the reference, on every CPU.
std::span<const KernelPath> kernel_paths();
const KernelPath& serial_path();

// The row of that name, or null when this build has no such path.
const KernelPath* find_path(std::string_view name);

// The fastest available path no later in the table than `limit`, a row of
// it: the serial loop at the least.
const KernelPath& fastest_path_up_to(const KernelPath& limit);

// The fastest path the kernel takes by default: the last row, unless the
// build was configured with COD_KERNEL_PATH_LIMIT, which holds a build for a
// benchmark to a slower one (docs/performance.md).
const KernelPath& path_limit();

// The path the kernel takes by default: the fastest available up to
// path_limit().
const KernelPath& fastest_path();

}  // namespace cod
