// The progress bar of a native run: beside the two buttons, hidden until a
// decode runs that takes longer than a blink.
#pragma once

#include <cstdint>

namespace kvnopen {

inline constexpr int kPrgDecode = 109;  // control id, after the window's own
inline constexpr int kProgressLeft = 2760, kProgressTop = 1500;  // twips
inline constexpr int kProgressWidth = 2775, kProgressHeight = 255;
// The bar counts in tenths of a percent.
inline constexpr int kProgressSteps = 1000;

// Payloads from this size on show the bar; smaller ones are done before a
// bar could be seen.
inline constexpr uint64_t kProgressBarMinBytes = 8 << 20;

constexpr int ProgressStep(uint64_t done, uint64_t total) {
  return total == 0 ? kProgressSteps : int((done < total ? done : total) * kProgressSteps / total);
}

}  // namespace kvnopen
