#include "launch_action.h"

#include "launch_copy.h"
#include "launch_texts.h"
#include "route_choice.h"

namespace kvnopen {
namespace {

// Another file, not an earlier launch copy of this cipher file, stands
// where the launch copy goes: overwriting it needs the user's consent.
bool OtherFileInTheWay(const std::u16string& file_text, const std::u16string& launch_copy,
                       LaunchSystem& system) {
  return system.FileExists(launch_copy) && system.FileExists(file_text) &&
         !system.SameContents(file_text, launch_copy);
}

}  // namespace

std::optional<MessageBoxContent> EmptyBoxMessage(const std::u16string& file_text,
                                                 const std::u16string& password) {
  if (file_text.empty()) return PlainMessage(kNoCipherFileText);
  if (password.empty()) return PlainMessage(kNoPasswordText);
  return std::nullopt;
}

LaunchOutcome RunLaunchAction(const std::u16string& file_text, const std::u16string& password,
                              LaunchSystem& system) {
  if (const auto empty = EmptyBoxMessage(file_text, password)) {
    system.Show(*empty);
    return LaunchOutcome::kStay;
  }
  const std::u16string launch_copy = LaunchCopyPath(file_text);
  const bool copied = !IsOwnLaunchCopy(file_text, launch_copy);
  if (copied) {
    if (OtherFileInTheWay(file_text, launch_copy, system) &&
        !system.Show(ReplaceQuestion(launch_copy))) {
      return LaunchOutcome::kStay;
    }
    if (const auto error = system.CopyFileOver(file_text, launch_copy)) {
      system.Show(FatalError(error->number, error->description));
      return LaunchOutcome::kEnd;
    }
  }
  system.Show(Notice(launch_copy));
  if (const auto error = system.StartProcess(launch_copy, CommandLine(launch_copy, password))) {
    if (MeansNoDosSubsystem(error->number)) {
      if (copied) system.RemoveFile(launch_copy);
      return LaunchOutcome::kNoDosSubsystem;
    }
    system.Show(FatalError(error->number, error->description));
  }
  return LaunchOutcome::kEnd;
}

}  // namespace kvnopen
