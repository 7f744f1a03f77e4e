#include "core/kernel/team_size_choice.h"

#include <algorithm>

namespace cod {

TeamSizeChoice::TeamSizeChoice(unsigned team) {
  for (unsigned members = 1; members < team; members *= 2) steps_.push_back({members});
  steps_.push_back({std::max(team, 1u)});
}

size_t TeamSizeChoice::step_of(unsigned members) const {
  size_t step = 0;
  while (step + 1 < steps_.size() && steps_[step + 1].members <= members) ++step;
  return step;
}

unsigned TeamSizeChoice::members(unsigned most) {
  const size_t top = step_of(most);
  const size_t here = std::min(current_, top);
  ++calls_;
  // The step it stands on first has to have a figure to be beaten.
  if (steps_[here].cost == 0 || top == 0) return steps_[here].members;
  if (here < top && steps_[here + 1].wait == 0) return steps_[here + 1].members;
  if (here > 0 && calls_ % kLookDownEvery == 0) return steps_[here - 1].members;
  return steps_[here].members;
}

void TeamSizeChoice::lost(Step& step) {
  step.wait = step.backoff;
  step.backoff = std::min(step.backoff * 2, kLongestBackoff);
}

void TeamSizeChoice::took(unsigned members, size_t bytes, std::chrono::nanoseconds time) {
  if (bytes < kMeasuredBytes) return;
  for (Step& step : steps_) {
    if (step.wait > 0) --step.wait;
  }
  const size_t at = step_of(members);
  Step& step = steps_[at];
  const double cost = double(time.count()) / double(bytes);
  if (at == current_) {
    // Its own figure moves with the machine, a little at a time.
    step.cost = step.cost == 0 ? cost : (step.cost + cost) / 2;
  } else {
    step.cost = cost;  // a try or a look: what it costs now
  }
  if (at == current_ + 1) {
    if (step.cost < steps_[current_].cost * 0.9) {
      current_ = at;
      step.backoff = kFirstBackoff;
    } else {
      lost(step);
    }
  } else if (current_ > 0 && (at == current_ || at + 1 == current_) &&
             steps_[current_].cost > steps_[current_ - 1].cost) {
    lost(steps_[current_]);
    --current_;
  }
}

}  // namespace cod
