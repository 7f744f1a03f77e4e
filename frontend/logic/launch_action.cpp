#include "frontend/logic/launch_action.h"

#include "frontend/logic/launch_copy.h"
#include "frontend/logic/launch_texts.h"
#include "frontend/logic/route_choice.h"
#include "frontend/logic/same_bytes.h"
#include "frontend/logic/utf16.h"

namespace kvnopen {
namespace {

// Nothing when the disk call succeeds; else the system's error for it.
template <typename DiskCall>
std::optional<SystemError> FailureOf(const DiskCall& call, LaunchSystem& system) {
  try {
    call(system.Disk());
    return std::nullopt;
  } catch (const cod::DiskError& error) {
    return SystemError{error.system_error, system.ErrorText(error.system_error)};
  }
}

// Nothing when `path` names an existing file; else the system's error (a
// folder is no file).
std::optional<SystemError> CheckFileExists(const std::u16string& path, LaunchSystem& system) {
  return FailureOf([&](cod::Disk& disk) { disk.check_file(ToUtf8(path)); }, system);
}

// False as well when either file cannot be read. Either may be open for
// writing elsewhere: the stub of an earlier run may still hold its launch copy.
bool SameContents(const std::u16string& a, const std::u16string& b, LaunchSystem& system) {
  try {
    const auto file_a = system.Disk().open_input_shared(ToUtf8(a));
    const auto file_b = system.Disk().open_input_shared(ToUtf8(b));
    return SameBytes(*file_a, *file_b);
  } catch (const cod::DiskError&) {
    return false;
  }
}

// Another file, not an earlier launch copy of this cipher file, stands
// where the launch copy goes: overwriting it needs the user's consent.
bool OtherFileInTheWay(const std::u16string& cipher_file, const std::u16string& launch_copy,
                       LaunchSystem& system) {
  return !CheckFileExists(launch_copy, system) && !SameContents(cipher_file, launch_copy, system);
}

std::optional<SystemError> CopyFileOver(const std::u16string& from, const std::u16string& to,
                                        LaunchSystem& system) {
  return FailureOf([&](cod::Disk& disk) { disk.copy_over(ToUtf8(from), ToUtf8(to)); }, system);
}

// Best effort: used on a launch copy that turned out to be of no use.
void RemoveFile(const std::u16string& path, LaunchSystem& system) {
  try {
    system.Disk().remove(ToUtf8(path));
  } catch (const cod::DiskError&) {
  }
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
  if (const auto error = CheckFileExists(cipher_file, system)) {
    system.Show(FatalError(*error, cipher_file));
    return LaunchOutcome::kEnd;
  }
  const bool started_as_it_is = IsOwnLaunchCopy(cipher_file, launch_copy);
  if (!started_as_it_is) {
    if (OtherFileInTheWay(cipher_file, launch_copy, system) &&
        !system.Show(ReplaceQuestion(launch_copy))) {
      return LaunchOutcome::kStay;
    }
    if (const auto error = CopyFileOver(cipher_file, launch_copy, system)) {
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
      if (!started_as_it_is) RemoveFile(launch_copy, system);
      return LaunchOutcome::kNoDosSubsystem;
    }
    system.Show(FatalError(*error, launch_copy));
  }
  return LaunchOutcome::kEnd;
}

}  // namespace kvnopen
