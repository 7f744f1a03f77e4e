// Everything the execute button needs from the system on either route: the
// launch route's calls and the decoding core's disk, and for the native route
// the platform's facts, the core's code page layer, the Save dialog and a
// decode run that shows its progress. Behind this interface the decisions of
// both routes run and are tested off Windows.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/decode_cipher_file.h"
#include "core/text_encoding.h"
#include "frontend/logic/launch_action.h"
#include "frontend/logic/route_choice.h"

namespace kvnopen {

using DecodeJob = std::function<cod::DecodeOutcome(cod::DecodeObserver&)>;

class FrontEndSystem : public LaunchSystem {
 public:
  virtual PlatformFacts Platform() = 0;
  virtual cod::TextEncoding& Encoding() = 0;
  // The full path of `path`, relative to the current folder.
  virtual std::u16string FullPath(const std::u16string& path) = 0;
  // The Save dialog over `folder`, proposing `name`; nullopt on Cancel.
  virtual std::optional<std::u16string> AskSavePath(const std::u16string& folder,
                                                    const std::u16string& name) = 0;
  // Runs `job` while the window shows its progress and offers to cancel it;
  // its observer reports to the window and asks it whether to stop.
  virtual cod::DecodeOutcome RunDecode(const DecodeJob& job) = 0;

  enum class Box { kCipherFile, kPassword };
  // Puts the focus into `box`, its text selected, after a message that
  // said what is wrong with it: the user mends it there.
  virtual void FocusBox(Box box) = 0;
};

}  // namespace kvnopen
