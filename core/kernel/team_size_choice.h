// How many of the team's members a shared buffer is worth, learnt from the
// calls themselves rather than from the system's load: on a busy machine a
// member that the scheduler puts off holds up every member after it, and a
// team can take many times as long as the calling thread alone. So the choice
// climbs one step (1, 2, 4, ... members, then the whole team) only when a
// call on the step above ran faster per byte than on the step it stands on,
// steps down when the step below is faster again, looks at the step below now
// and then so that its figure stays fresh, and tries a step that lost again
// only after a wait that doubles with each loss. A wrong try costs one call.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

namespace cod {

class TeamSizeChoice {
 public:
  // `team`: the members there are, at least 1.
  explicit TeamSizeChoice(unsigned team);

  // The members to share the next call among, at most `most` (1 keeps it on
  // the calling thread).
  unsigned members(unsigned most);
  // What the call just made took, on `members` members, for `bytes` bytes.
  void took(unsigned members, size_t bytes, std::chrono::nanoseconds time);

  // Calls of fewer bytes say too little to be measured.
  static constexpr size_t kMeasuredBytes = 128 << 10;

 private:
  struct Step {
    unsigned members;
    double cost = 0;    // nanoseconds per byte; 0 before the first call
    unsigned wait = 0;  // calls before it may be tried again
    unsigned backoff = kFirstBackoff;
  };
  static constexpr unsigned kFirstBackoff = 4;
  static constexpr unsigned kLongestBackoff = 512;
  static constexpr unsigned kLookDownEvery = 32;
  size_t step_of(unsigned members) const;
  void lost(Step& step);

  std::vector<Step> steps_;
  size_t current_ = 0;
  unsigned calls_ = 0;
};

}  // namespace cod
