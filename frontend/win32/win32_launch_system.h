// The launch action's system calls on Win32.
#pragma once

#include <windows.h>

#include "frontend/logic/launch_action.h"

namespace kvnopen {

// The system's own text for an error number, in the user's language, its
// inserts (%1, ...) left for the logic to fill.
std::u16string SystemErrorText(DWORD number);

// Message boxes are owned by `owner`, so they stay in front of the window.
class Win32LaunchSystem : public LaunchSystem {
 public:
  explicit Win32LaunchSystem(HWND owner) : owner_(owner) {}

  bool Show(const MessageBoxContent& box) override;
  std::optional<SystemError> CheckFileExists(const std::u16string& path) override;
  bool SameContents(const std::u16string& a, const std::u16string& b) override;
  std::optional<SystemError> CopyFileOver(const std::u16string& from,
                                          const std::u16string& to) override;
  std::optional<SystemError> StartProcess(const std::u16string& command_line,
                                          const std::u16string& current_folder) override;
  void RemoveFile(const std::u16string& path) override;

 private:
  HWND owner_;
};

}  // namespace kvnopen
