// The texts that the launch action shows.
#pragma once

#include <string>
#include <string_view>

#include "message_box_content.h"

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

// Asked before a file that is not an earlier launch copy of this cipher
// file is overwritten by the launch copy.
MessageBoxContent ReplaceQuestion(std::u16string_view launch_copy);

// The box with which a failed copy or start ends the program.
MessageBoxContent FatalError(uint32_t number, std::u16string_view description);

}  // namespace kvnopen
