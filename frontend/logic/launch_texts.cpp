/*
 * Builds the launch route's message boxes as plain data and leaves showing them to the caller.
 * Both notices start from NoticeHead, so they differ only in the lines about the launch copy.
 * FatalError joins the error number to the system's text once FillInserts has put the file name
 * in; the native route's texts reuse that body.
 */
#include "frontend/logic/launch_texts.h"

#include "frontend/logic/text_lines.h"

namespace kvnopen {
namespace {

// Lines 1 to 8 of the notice: what happens next and that a wrong password
// still gives a data file.
std::u16string NoticeHead() {
  return JoinLines({
      u"DOSﾌﾟﾛﾝﾌﾟﾄ ｳｲﾝﾄﾞｳが表示され、暗号の解読が実行されます。",
      u"解読されたﾌｧｲﾙは､暗号ﾌｧｲﾙと同じﾌｫﾙﾀﾞに作成されます｡",
      u"DOSﾌﾟﾛﾝﾌﾟﾄ ｳｲﾝﾄﾞｳは､自動的には閉じません｡",
      u"ﾀｲﾄﾙﾊﾞｰに完了の文字が表示されたら､ｳｲﾝﾄﾞｳ右上のＸﾎﾞﾀﾝをｸﾘｯｸして",
      u"手動でｳｲﾝﾄﾞｳを閉じて下さい｡",
      u"",
      kWrongPasswordLines[0],
      kWrongPasswordLines[1],
  });
}

MessageBoxContent NoticeBox(std::u16string text) {
  return {std::move(text), u"ご注意", MessageButtons::kOk, MessageIcon::kExclamation};
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// The system's text with its inserts filled: %1 (with or without a
// "!format!" behind it) becomes `first`, any other %n nothing.
std::u16string FillInserts(std::u16string_view text, std::u16string_view first) {
  std::u16string filled;
  for (size_t i = 0; i < text.size();) {
    // A "%" with no digit behind it is ordinary text, so "100%" and "%%" pass unchanged.
    if (text[i] != u'%' || i + 1 == text.size() || !IsDigit(text[i + 1])) {
      filled += text[i++];
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && IsDigit(text[end])) ++end;
    // The whole number is compared, so %12 is dropped rather than read as %1 followed by a 2.
    if (text.substr(i + 1, end - i - 1) == u"1") filled += first;
    if (end < text.size() && text[end] == u'!') {
      const size_t close = text.find(u'!', end + 1);
      // "%1!s!" is consumed up to its second "!". Without a closing one, the "!" stays as text.
      if (close != std::u16string_view::npos) end = close + 1;
    }
    // Scanning resumes behind the insert, so a "%2" within the file name itself is kept.
    i = end;
  }
  return filled;
}

}  // namespace

MessageBoxContent Notice(std::u16string_view launch_copy) {
  return NoticeBox(JoinLines({
      NoticeHead(),
      u"",
      launch_copy,
      u"というﾌｧｲﾙが作成されますが、解読後は不要ですので削除して下さい。",
  }));
}

MessageBoxContent NoticeWithoutLaunchCopy() {
  return NoticeBox(NoticeHead());
}

MessageBoxContent ReplaceQuestion(std::u16string_view launch_copy) {
  return {JoinLines({
              launch_copy,
              u"という別のﾌｧｲﾙが既にあります。",
              u"暗号ﾌｧｲﾙで置き換えてもよろしいですか？",
          }),
          u"ご注意", MessageButtons::kYesNo, MessageIcon::kExclamation};
}

MessageBoxContent FatalError(const SystemError& error, std::u16string_view file) {
  std::u16string number_text;
  for (const char c : std::to_string(error.number)) number_text += char16_t(c);
  return PlainMessage(
      JoinLines({u"ｴﾗｰ番号: " + number_text, FillInserts(error.description, file)}));
}

}  // namespace kvnopen
