#include "frontend/logic/launch_action.h"

#include "frontend/logic/launch_copy.h"
#include "frontend/logic/launch_texts.h"
#include "frontend/logic/route_choice.h"

namespace kvnopen {
namespace {

// Another file, not an earlier launch copy of this cipher file, stands
// where the launch copy goes: overwriting it needs the user's consent.
bool OtherFileInTheWay(const std::u16string& cipher_file, const std::u16string& launch_copy,
                       LaunchSystem& system) {
  return !system.CheckFileExists(launch_copy) && !system.SameContents(cipher_file, launch_copy);
}

}  // namespace

std::optional<MessageBoxContent> EmptyBoxMessage(const std::u16string& file_text,
                                                 const std::u16string& password) {
  if (TrimFileText(file_text).empty()) return PlainMessage(kNoCipherFileText);
  if (password.empty()) return PlainMessage(kNoPasswordText);
  return std::nullopt;
}

LaunchOutcome RunLaunchAction(const std::u16string& file_text, const std::u16string& password,
                              LaunchSystem& system) {
  if (const auto empty = EmptyBoxMessage(file_text, password)) {
    system.Show(*empty);
    return LaunchOutcome::kStay;
  }
  const std::u16string cipher_file = TrimFileText(file_text);
  const std::u16string launch_copy = LaunchCopyPath(cipher_file);
  // Checked before anything is asked or shown: the notice must not promise a
  // run of a file that is not there.
  if (const auto error = system.CheckFileExists(cipher_file)) {
    system.Show(FatalError(*error, cipher_file));
    return LaunchOutcome::kEnd;
  }
  const bool started_as_it_is = IsOwnLaunchCopy(cipher_file, launch_copy);
  if (!started_as_it_is) {
    if (OtherFileInTheWay(cipher_file, launch_copy, system) &&
        !system.Show(ReplaceQuestion(launch_copy))) {
      return LaunchOutcome::kStay;
    }
    if (const auto error = system.CopyFileOver(cipher_file, launch_copy)) {
      system.Show(FatalError(*error, launch_copy));
      return LaunchOutcome::kEnd;
    }
  }
  system.Show(started_as_it_is ? NoticeWithoutLaunchCopy() : Notice(launch_copy));
  // The stub writes the data file into its current folder: the launch copy's
  // own, so that the data file lands beside the cipher file as the notice
  // says, however the path was given.
  if (const auto error =
          system.StartProcess(CommandLine(launch_copy, password), FolderOf(launch_copy))) {
    if (MeansNoDosSubsystem(error->number)) {
      if (!started_as_it_is) system.RemoveFile(launch_copy);
      return LaunchOutcome::kNoDosSubsystem;
    }
    system.Show(FatalError(*error, launch_copy));
  }
  return LaunchOutcome::kEnd;
}

}  // namespace kvnopen
