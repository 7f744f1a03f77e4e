// The action behind the execute button: check the two boxes, make the
// launch copy, tell the user what happens next, start the launch copy with
// the password and end. Everything the system does for it goes through
// LaunchSystem, so the decisions run and are tested off Windows.
#pragma once

#include <optional>
#include <string>

#include "core/disk.h"
#include "frontend/logic/message_box_content.h"
#include "frontend/logic/system_error.h"

namespace kvnopen {

class LaunchSystem {
 public:
  virtual ~LaunchSystem() = default;
  // Shows the box modally; true when the user chose OK or Yes.
  virtual bool Show(const MessageBoxContent& box) = 0;
  // The decoding core's disk, which the cipher file and its launch copy are
  // checked, compared, copied and removed on.
  virtual cod::Disk& Disk() = 0;
  // The system's text for an error number of the disk layer, its inserts
  // (%1, ...) left for the logic to fill.
  virtual std::u16string ErrorText(uint32_t number) = 0;
  // Starts `command_line` (whose first word names the program) in a normal
  // window that takes the focus, with `current_folder` as its current folder
  // (this process's when empty), without waiting for it.
  virtual std::optional<SystemError> StartProcess(const std::u16string& command_line,
                                                  const std::u16string& current_folder) = 0;
};

enum class LaunchOutcome {
  kStay,  // stopped at a check or at the user's No: the window stays as it was
  kEnd,   // launched, or failed on the way: the program ends
  // The system cannot run DOS programs at all; the launch copy that the
  // action made is removed again, and the caller takes the native route.
  kNoDosSubsystem,
};

// The message for a box left empty, checked before anything else. The file
// box counts as empty when trimming (TrimFileText) leaves nothing.
std::optional<MessageBoxContent> EmptyBoxMessage(const std::u16string& file_text,
                                                 const std::u16string& password);

LaunchOutcome RunLaunchAction(const std::u16string& file_text, const std::u16string& password,
                              LaunchSystem& system);

}  // namespace kvnopen
