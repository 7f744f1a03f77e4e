// The texts of the native route and of the cipher-file check before either
// route, in the style of the launch action's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/stub_key.h"
#include "frontend/logic/message_box_content.h"

namespace kvnopen {

// The password cannot reach the stub as it stands.
MessageBoxContent PasswordRefused(cod::PasswordRefusal refusal);

// The chosen file is no cipher file, or is cut off before its payload.
MessageBoxContent NotCipherFile(std::u16string_view path);

// The chosen file cannot be opened or read.
MessageBoxContent CannotReadCipherFile(std::u16string_view path, uint32_t number,
                                       std::u16string_view description);

// The cipher file grew or shrank while it was read.
MessageBoxContent CipherFileChanged(std::u16string_view path);

// What stands in the data file's place and is never replaced: the cipher
// file itself, or a folder or anything else that is no file.
enum class TargetKind { kCipherFile, kNoFile };
MessageBoxContent TargetInTheWay(std::u16string_view data_file, TargetKind kind);

// The stored name, as this password unscrambles it, cannot name a file here
// (it would leave the folder, or Windows reserves it for a device).
MessageBoxContent NameRefused();

// Writing the data file failed; nothing of it was left.
MessageBoxContent CannotWriteDataFile(uint32_t number, std::u16string_view description);

// A read-only data file of that name is there already. The stub's create
// would fail on it, so it is replaced only when the user says yes.
MessageBoxContent ReplaceReadOnlyQuestion(std::u16string_view data_file);

// The data file is complete; the program ends when the box is closed. It
// reads as news, not as a warning: its own caption and the information
// icon, and the wrong password only as a condition.
inline constexpr char16_t kCompletionCaption[] = u"暗号ﾃﾞｰﾀ解読ﾕｰﾃｨﾘﾃｨ";
MessageBoxContent Completed(std::u16string_view data_file);
// The same, when the launch notice came first but the system could not start
// the DOS program: the file was deciphered in the window instead. The
// launch copy that the notice spoke of, if one was made, is already removed.
MessageBoxContent CompletedInsteadOfLaunch(std::u16string_view data_file,
                                           std::optional<std::u16string_view> removed_copy);

// The Save dialog, shown when the cipher file's folder cannot be written.
inline constexpr char16_t kSaveDialogTitle[] = u"解読したﾌｧｲﾙの保存先";
inline constexpr char16_t kSaveFilter[] = u"ﾃﾞｰﾀﾌｧｲﾙ(*.kvn)|*.kvn|全てのﾌｧｲﾙ(*.*)|*.*";
// The Save dialog failed with the dialog layer's error `code`; the window
// stays, as after Cancel.
MessageBoxContent SaveDialogFailed(uint32_t code);

}  // namespace kvnopen
