/*
 * Builds the boxes of the cipher-file check and the native route by joining fixed Japanese lines
 * with paths, numbers and error texts. Refusals and failures come from PlainMessage, while the
 * read-only question and the completion boxes set their own caption, buttons and icon. Failures
 * that carry a system error number borrow the text of FatalError, so they read like the launch
 * action's. No state is kept and nothing is shown here: the caller passes the result to Show.
 */
#include "frontend/logic/native_texts.h"

#include "frontend/logic/launch_texts.h"
#include "frontend/logic/text_lines.h"
#include "frontend/logic/utf16.h"

namespace kvnopen {

MessageBoxContent PasswordRefused(cod::PasswordRefusal refusal) {
  switch (refusal) {
    case cod::PasswordRefusal::kTooShort: {
      // Only the bytes before the first half-width space reach the stub.
      const std::u16string bytes = FromUtf8(std::to_string(cod::kMinPasswordBytes));
      return PlainMessage(u"ﾊﾟｽﾜｰﾄﾞが短すぎます。半角ｽﾍﾟｰｽより前に" + bytes + u"ﾊﾞｲﾄ(半角" + bytes +
                          u"文字)以上入力して下さい。");
    }
    case cod::PasswordRefusal::kTooLong:
      return PlainMessage(u"ﾊﾟｽﾜｰﾄﾞが長すぎます。" +
                          FromUtf8(std::to_string(cod::kMaxPasswordBytes)) +
                          u"ﾊﾞｲﾄ(全角文字は1文字2ﾊﾞｲﾄ)以内で入力して下さい。");
    case cod::PasswordRefusal::kNotUtf8:  // the box's text always becomes UTF-8
    case cod::PasswordRefusal::kNotInCodePage932:
      // Leaves the switch for the shared message about unusable characters, below.
      break;
  }
  return PlainMessage(u"ﾊﾟｽﾜｰﾄﾞに使用できない文字が含まれています。");
}

MessageBoxContent NotCipherFile(std::u16string_view path) {
  return PlainMessage(JoinLines({path, u"は暗号ﾌｧｲﾙではないか、途中で切れています。"}));
}

MessageBoxContent CannotReadCipherFile(std::u16string_view path, uint32_t number,
                                       std::u16string_view description) {
  return PlainMessage(
      JoinLines({path, u"を読み込めません。",
                 FatalError(SystemError{number, std::u16string(description)}, path).text}));
}

MessageBoxContent CipherFileChanged(std::u16string_view path) {
  return PlainMessage(JoinLines({path, u"が解読中に変更されました。もう一度実行して下さい。"}));
}

MessageBoxContent TargetInTheWay(std::u16string_view data_file, TargetKind kind) {
  return PlainMessage(JoinLines({
      data_file,
      kind == TargetKind::kCipherFile
          ? u"は暗号ﾌｧｲﾙ自身であるため、解読したﾌｧｲﾙで置き換えられません。"
          : u"はﾌｫﾙﾀﾞなど、ﾌｧｲﾙ以外のものであるため、解読したﾌｧｲﾙで置き換えられません。",
  }));
}

MessageBoxContent NameRefused() {
  return PlainMessage(JoinLines({
      u"暗号ﾌｧｲﾙに記録されたﾌｧｲﾙ名では、ﾌｧｲﾙを作成できません。",
      u"ﾊﾟｽﾜｰﾄﾞに誤りがないか確認して下さい。",
  }));
}

// Gives FatalError an empty file, so an insert %1 in the system's text is filled with nothing
// rather than with a name.
MessageBoxContent CannotWriteDataFile(uint32_t number, std::u16string_view description) {
  return PlainMessage(
      JoinLines({u"解読したﾌｧｲﾙを作成できませんでした。",
                 FatalError(SystemError{number, std::u16string(description)}, u"").text}));
}

MessageBoxContent SaveDialogFailed(uint32_t code) {
  std::u16string hex = u"0x0000";
  // Writes the digits from the right and stops before index 2, so that the 0x stays and four
  // digits are the limit. For 0x3002 the steps put 2, 0, 0 and 3; a code of 0 leaves 0x0000 as it
  // is.
  for (size_t i = hex.size(); i > 2 && code; --i, code >>= 4)
    hex[i - 1] = u"0123456789ABCDEF"[code & 15];
  return PlainMessage(u"保存先を選ぶﾀﾞｲｱﾛｸﾞを表示できません。(ｴﾗｰ " + hex + u")");
}

MessageBoxContent ReplaceReadOnlyQuestion(std::u16string_view data_file) {
  return {JoinLines({
              data_file,
              u"という読み取り専用のﾌｧｲﾙが既にあります。",
              u"解読したﾌｧｲﾙで置き換えてもよろしいですか？",
          }),
          u"ご注意", MessageButtons::kYesNo, MessageIcon::kExclamation};
}

namespace {

MessageBoxContent CompletionBox(std::u16string_view first_lines, std::u16string_view data_file) {
  return {JoinLines({
              first_lines,
              u"",
              data_file,
              u"というﾌｧｲﾙが作成されました。",
              u"",
              u"ﾊﾟｽﾜｰﾄﾞが間違っていた場合、このﾌｧｲﾙは正しく解読されていません。",
          }),
          kCompletionCaption, MessageButtons::kOk, MessageIcon::kInformation};
}

}  // namespace

MessageBoxContent Completed(std::u16string_view data_file) {
  return CompletionBox(u"暗号の解読が完了しました。", data_file);
}

MessageBoxContent CompletedInsteadOfLaunch(std::u16string_view data_file,
                                           std::optional<std::u16string_view> removed_copy) {
  std::u16string head = JoinLines({
      u"このｼｽﾃﾑではDOSﾌﾟﾛｸﾞﾗﾑを起動できないため、DOSﾌﾟﾛﾝﾌﾟﾄ ｳｲﾝﾄﾞｳは使わずに、",
      u"このｳｲﾝﾄﾞｳで暗号を解読しました。",
  });
  if (removed_copy) {
    // JoinLines copies the old head into a new string before the assignment replaces it, so the
    // view of head stays valid while it is read.
    head = JoinLines({head, *removed_copy, u"というﾌｧｲﾙは不要になったため削除しました。"});
  }
  return CompletionBox(JoinLines({head, u"", u"暗号の解読が完了しました。"}), data_file);
}

}  // namespace kvnopen
