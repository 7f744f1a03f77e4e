#include "frontend/logic/native_route.h"

#include <optional>

#include "core/memory/secret_memory.h"
#include "core/stub_key.h"
#include "frontend/logic/launch_copy.h"
#include "frontend/logic/native_texts.h"
#include "frontend/logic/utf16.h"

namespace kvnopen {
namespace {

using cod::DecodeOutcome;
using cod::DecodeStatus;

// The password as the stub would receive it, or nothing once the box has
// said why there is none. Later words are dropped, as the stub drops them.
std::optional<cod::StubKey> KeyForStub(const std::u16string& password, FrontEndSystem& system) {
  std::string typed = ToUtf8(password);
  cod::StubKeyResult result = cod::make_stub_key(typed, system.Encoding());
  cod::wipe(typed);
  if (!result.key) {
    system.Show(PasswordRefused(*result.refusal));
    system.FocusBox(FrontEndSystem::Box::kPassword);
  }
  return std::move(result.key);
}

// Words the outcome of a decode that did not complete; the window stays.
void ShowFailure(const DecodeOutcome& outcome, const std::u16string& cipher_file,
                 FrontEndSystem& system) {
  switch (outcome.status) {
    case DecodeStatus::kWritten:
    case DecodeStatus::kCancelled:  // the user knows: the window is as it was
      return;
    case DecodeStatus::kNotCipherFile:  // changed since it was checked
      system.Show(NotCipherFile(cipher_file));
      return;
    case DecodeStatus::kInputChanged:
      system.Show(CipherFileChanged(cipher_file));
      return;
    case DecodeStatus::kNameRefused:
      system.Show(NameRefused());
      return;
    case DecodeStatus::kTargetIsInput:
      system.Show(TargetInTheWay(FromUtf8(outcome.target), TargetKind::kCipherFile));
      return;
    case DecodeStatus::kTargetNotRegular:
      system.Show(TargetInTheWay(FromUtf8(outcome.target), TargetKind::kNoFile));
      return;
    case DecodeStatus::kTargetExists:         // replacing is asked for: only a race gets here
    case DecodeStatus::kTargetWrittenBefore:  // this route names none
    case DecodeStatus::kDiskError:
      system.Show(CannotWriteDataFile(
          outcome.system_error, ErrorDescription(outcome.system_error, outcome.detail, system)));
      return;
  }
}

}  // namespace

bool FolderWritable(cod::Disk& disk, const std::u16string& folder) {
  try {
    // Dropped before it is complete, the new file disappears again.
    disk.create_beside(ToUtf8(folder) + "KVNOPEN.KVN");
    return true;
  } catch (const cod::DiskError&) {
    return false;
  }
}

std::u16string ErrorDescription(uint32_t number, const std::string& detail,
                                FrontEndSystem& system) {
  return number ? system.ErrorText(number) : FromUtf8(detail);
}

LaunchOutcome RunNativeRoute(const std::u16string& cipher_file, const cod::CipherLayout& layout,
                             bool folder_writable, const std::u16string& password,
                             FrontEndSystem& system, bool after_notice) {
  const std::optional<cod::StubKey> key = KeyForStub(password, system);
  if (!key) return LaunchOutcome::kStay;
  const auto stored = cod::stored_data_file_name(layout, *key, system.Encoding());
  if (!stored.name) {
    system.Show(NameRefused());
    return LaunchOutcome::kStay;
  }

  // The stub replaces a data file of its name, and so does this route.
  const std::u16string folder = FolderOf(cipher_file);
  // As many threads as the system gives this process: the kernel keeps only
  // those that make its blocks finish sooner.
  cod::DecodeRequest request{.key = *key,
                             .directory = ToUtf8(folder),
                             .output_file = std::nullopt,
                             .replace = true,
                             .written_before = {},
                             .threads = system.Platform().usable_cores};
  if (!folder_writable) {
    const auto chosen = system.AskSavePath(folder, FromUtf8(*stored.name));
    if (!chosen) return LaunchOutcome::kStay;
    request.output_file = ToUtf8(*chosen);
  }
  // The path the decode will write, for the question and the completion box.
  const cod::DataFilePath target = cod::data_file_path(layout, request, system.Encoding());
  if (!target.path) {
    system.Show(NameRefused());
    return LaunchOutcome::kStay;
  }
  const std::u16string data_file = FromUtf8(*target.path);

  // The stub would fail on a read-only data file: one the user protected is
  // replaced only on yes (the new one is not read-only).
  const cod::Entry existing = system.Disk().look_up(ToUtf8(data_file));
  if (existing.kind == cod::EntryKind::kRegularFile && existing.read_only &&
      !system.Show(ReplaceReadOnlyQuestion(data_file))) {
    return LaunchOutcome::kStay;
  }

  const std::string input = ToUtf8(cipher_file);
  const DecodeOutcome outcome = system.RunDecode([&](cod::DecodeObserver& observer) {
    return cod::decode_cipher_file(input, request, system.Disk(), system.Encoding(), observer);
  });
  if (outcome.status != DecodeStatus::kWritten) {
    ShowFailure(outcome, cipher_file, system);
    return LaunchOutcome::kStay;
  }
  if (after_notice) {
    const std::u16string launch_copy = LaunchCopyPath(cipher_file);
    const bool copy_made = !IsOwnLaunchCopy(cipher_file, launch_copy);
    system.Show(CompletedInsteadOfLaunch(
        data_file, copy_made ? std::optional<std::u16string_view>(launch_copy) : std::nullopt));
  } else {
    system.Show(Completed(data_file));
  }
  return LaunchOutcome::kEnd;
}

}  // namespace kvnopen
