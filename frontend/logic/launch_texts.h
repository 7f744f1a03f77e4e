// The texts that the launch action shows.
#pragma once

#include <string>
#include <string_view>

#include "frontend/logic/message_box_content.h"
#include "frontend/logic/system_error.h"

namespace kvnopen {

inline constexpr char16_t kNoCipherFileText[] = u"暗号ﾌｧｲﾙを指定して下さい。";
inline constexpr char16_t kNoPasswordText[] = u"ﾊﾟｽﾜｰﾄﾞを入力して下さい。";

// The notice's warning that the password is never checked; the native
// route's completion box repeats it.
inline constexpr std::u16string_view kWrongPasswordLines[] = {
    u"ﾊﾟｽﾜｰﾄﾞに誤りがあっても解読されたﾌｧｲﾙは作成されますが､",
    u"そのﾌｧｲﾙは､正しく解読されていません｡",
};

// The notice shown before the launch; it names the launch copy so that the
// user knows what to delete afterwards.
MessageBoxContent Notice(std::u16string_view launch_copy);

// The notice for a file started as it is (it already ends in ".exe"):
// nothing is created, so the last three lines, which ask the user to delete
// the launch copy, are left out.
MessageBoxContent NoticeWithoutLaunchCopy();

// Asked before a file that is not an earlier launch copy of this cipher
// file is overwritten by the launch copy.
MessageBoxContent ReplaceQuestion(std::u16string_view launch_copy);

// The box with which a failed copy or start ends the program. The system's
// text names the file it failed on as its insert %1: `file` fills it. Other
// inserts have nothing to stand for and are left out, so that no raw "%2"
// reaches the user.
MessageBoxContent FatalError(const SystemError& error, std::u16string_view file);

}  // namespace kvnopen
