// kvnopen: the one-window front end that runs a cipher file for the user.
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <vector>

#include "core/platform/platform.h"
#include "frontend/logic/startup_file.h"
#include "frontend/win32/main_window.h"
#include "frontend/win32/wide.h"

namespace {

// The arguments behind the program's own name.
std::vector<std::u16string> Arguments() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::u16string> result;
  for (int i = 1; arguments && i < count; ++i) result.push_back(kvnopen::FromWide(arguments[i]));
  LocalFree(arguments);
  return result;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Loads the common controls of the manifest's version 6.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  // The program's for as long as it runs: the data files that a cancelled run
  // gave up are closed on its thread while the window takes input again,
  // and all of them before the program ends.
  const std::unique_ptr<cod::Disk> disk = cod::make_platform_disk();
  const HWND window = kvnopen::CreateMainWindow(instance, kvnopen::StartupFile(Arguments()), *disk);
  if (!window) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    // The dialog manager gives Tab its walk and the buttons their access keys.
    if (IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
