// The action behind the execute button: check the two boxes, make the
// launch copy, tell the user what happens next, start the launch copy with
// the password and end. Everything the system does for it goes through
// LaunchSystem, so the decisions run and are tested off Windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "message_box_content.h"

namespace kvnopen {

// A failed system call: its error number and the system's text for it.
struct SystemError {
  uint32_t number;
  std::u16string description;
};

class LaunchSystem {
 public:
  virtual ~LaunchSystem() = default;
  // Shows the box modally; true when the user chose OK or Yes.
  virtual bool Show(const MessageBoxContent& box) = 0;
  virtual bool FileExists(const std::u16string& path) = 0;
  // False as well when either file cannot be read.
  virtual bool SameContents(const std::u16string& a, const std::u16string& b) = 0;
  // Copies `from` over `to`, replacing a file there.
  virtual std::optional<SystemError> CopyFileOver(const std::u16string& from,
                                                  const std::u16string& to) = 0;
  // Starts `application` with `command_line` in a normal window that takes
  // the focus, without waiting for it.
  virtual std::optional<SystemError> StartProcess(const std::u16string& application,
                                                  const std::u16string& command_line) = 0;
  // Best effort: used on a launch copy that turned out to be of no use.
  virtual void RemoveFile(const std::u16string& path) = 0;
};

enum class LaunchOutcome {
  kStay,  // stopped at a check or at the user's No: the window stays as it was
  kEnd,   // launched, or failed on the way: the program ends
  // The system cannot run DOS programs at all; the launch copy that the
  // action made is removed again, and the caller takes the native route.
  kNoDosSubsystem,
};

// The message for a box left empty, checked before anything else.
std::optional<MessageBoxContent> EmptyBoxMessage(const std::u16string& file_text,
                                                 const std::u16string& password);

LaunchOutcome RunLaunchAction(const std::u16string& file_text, const std::u16string& password,
                              LaunchSystem& system);

}  // namespace kvnopen
