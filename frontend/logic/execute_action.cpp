#include "frontend/logic/execute_action.h"

#include "frontend/logic/launch_copy.h"
#include "frontend/logic/native_route.h"
#include "frontend/logic/native_texts.h"
#include "frontend/logic/utf16.h"

namespace kvnopen {

LaunchOutcome RunExecuteAction(const std::u16string& file_text, const std::u16string& password,
                               FrontEndSystem& system) {
  if (const auto empty = EmptyBoxMessage(file_text, password)) {
    system.Show(*empty);
    return LaunchOutcome::kStay;
  }
  const PlatformFacts platform = system.Platform();
  const bool may_launch = ChooseRoute(platform, true) == Route::kLaunch;
  const std::u16string cipher_file = system.FullPath(TrimFileText(file_text));

  // Whatever the route, a file that is not a cipher file is never copied
  // to ".exe" and never started: it could be any program.
  cod::CipherLayout layout;
  try {
    const std::string path = ToUtf8(cipher_file);
    layout = cod::CipherFileReader(system.Disk().open_input(path), path).layout();
  } catch (const cod::FormatError&) {
    system.Show(NotCipherFile(cipher_file));
    system.FocusBox(FrontEndSystem::Box::kCipherFile);
    return LaunchOutcome::kStay;
  } catch (const cod::NotAFileError&) {  // a folder, a device
    system.Show(NotCipherFile(cipher_file));
    system.FocusBox(FrontEndSystem::Box::kCipherFile);
    return LaunchOutcome::kStay;
  } catch (const cod::InputChangedError&) {  // still being copied or downloaded
    system.Show(CipherFileChanged(cipher_file));
    return LaunchOutcome::kStay;
  } catch (const cod::DiskError& error) {
    // The launch route reports a file it cannot copy as it always has.
    if (may_launch) return RunLaunchAction(file_text, password, system);
    system.Show(CannotReadCipherFile(cipher_file, error.system_error,
                                     ErrorDescription(error.system_error, error.what(), system)));
    return LaunchOutcome::kStay;
  }

  const bool folder_writable = FolderWritable(system.Disk(), FolderOf(cipher_file));
  bool after_notice = false;
  if (ChooseRoute(platform, folder_writable) == Route::kLaunch) {
    const LaunchOutcome launched = RunLaunchAction(file_text, password, system);
    if (launched != LaunchOutcome::kNoDosSubsystem) return launched;
    after_notice = true;
  }
  return RunNativeRoute(cipher_file, layout, folder_writable, password, system, after_notice);
}

}  // namespace kvnopen
