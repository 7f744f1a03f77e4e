// The execute button's system calls on Win32: the launch route's, and the
// native route's over the decoding core's Win32 disk and code page layers.
#pragma once

#include <windows.h>

#include <memory>

#include "frontend/logic/front_end_system.h"
#include "frontend/win32/win32_launch_system.h"

namespace kvnopen {

class Win32FrontEndSystem : public FrontEndSystem {
 public:
  explicit Win32FrontEndSystem(HWND window);

  bool Show(const MessageBoxContent& box) override { return launch_.Show(box); }
  std::optional<SystemError> CheckFileExists(const std::u16string& path) override {
    return launch_.CheckFileExists(path);
  }
  bool SameContents(const std::u16string& a, const std::u16string& b) override {
    return launch_.SameContents(a, b);
  }
  std::optional<SystemError> CopyFileOver(const std::u16string& from,
                                          const std::u16string& to) override {
    return launch_.CopyFileOver(from, to);
  }
  std::optional<SystemError> StartProcess(const std::u16string& command_line,
                                          const std::u16string& current_folder) override {
    return launch_.StartProcess(command_line, current_folder);
  }
  void RemoveFile(const std::u16string& path) override { launch_.RemoveFile(path); }

  PlatformFacts Platform() override;
  cod::Disk& Disk() override { return *disk_; }
  cod::TextEncoding& Encoding() override { return *encoding_; }
  std::u16string FullPath(const std::u16string& path) override;
  std::optional<std::u16string> AskSavePath(const std::u16string& folder,
                                            const std::u16string& name) override;
  cod::DecodeOutcome RunDecode(const DecodeJob& job) override;
  std::u16string ErrorText(uint32_t number) override { return SystemErrorText(number); }

 private:
  HWND window_;
  Win32LaunchSystem launch_;
  std::unique_ptr<cod::Disk> disk_;
  std::unique_ptr<cod::TextEncoding> encoding_;
};

}  // namespace kvnopen
