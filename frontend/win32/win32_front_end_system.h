// The execute button's system calls on Win32, over the decoding core's Win32
// disk and code page layers.
#pragma once

#include <windows.h>

#include <memory>

#include "frontend/logic/front_end_system.h"

namespace kvnopen {

// Message boxes and dialogs are owned by `window`, so they stay in front of it.
// `disk` is the program's: it outlives the files it closes in the background.
class Win32FrontEndSystem : public FrontEndSystem {
 public:
  Win32FrontEndSystem(HWND window, cod::Disk& disk);

  bool Show(const MessageBoxContent& box) override;
  cod::Disk& Disk() override { return disk_; }
  std::u16string ErrorText(uint32_t number) override;
  std::optional<SystemError> StartProcess(const std::u16string& command_line,
                                          const std::u16string& current_folder) override;

  PlatformFacts Platform() override;
  cod::TextEncoding& Encoding() override { return *encoding_; }
  std::u16string FullPath(const std::u16string& path) override;
  std::optional<std::u16string> AskSavePath(const std::u16string& folder,
                                            const std::u16string& name) override;
  cod::DecodeOutcome RunDecode(const DecodeJob& job) override;
  void FocusBox(Box box) override;

 private:
  HWND window_;
  cod::Disk& disk_;
  std::unique_ptr<cod::TextEncoding> encoding_;
};

}  // namespace kvnopen
