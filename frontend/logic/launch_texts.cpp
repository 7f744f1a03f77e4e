#include "launch_texts.h"

#include "text_lines.h"

namespace kvnopen {

MessageBoxContent Notice(std::u16string_view launch_copy) {
  return {JoinLines({
              u"DOSﾌﾟﾛﾝﾌﾟﾄ ｳｲﾝﾄﾞｳが表示され、暗号の解読が実行されます。",
              u"解読されたﾌｧｲﾙは､暗号ﾌｧｲﾙと同じﾌｫﾙﾀﾞに作成されます｡",
              u"DOSﾌﾟﾛﾝﾌﾟﾄ ｳｲﾝﾄﾞｳは､自動的には閉じません｡",
              u"ﾀｲﾄﾙﾊﾞｰに完了の文字が表示されたら､ｳｲﾝﾄﾞｳ右上のＸﾎﾞﾀﾝをｸﾘｯｸして",
              u"手動でｳｲﾝﾄﾞｳを閉じて下さい｡",
              u"",
              kWrongPasswordLines[0],
              kWrongPasswordLines[1],
              u"",
              launch_copy,
              u"というﾌｧｲﾙが作成されますが、解読後は不要ですので削除して下さい。",
          }),
          u"ご注意", MessageButtons::kOk, MessageIcon::kExclamation};
}

MessageBoxContent ReplaceQuestion(std::u16string_view launch_copy) {
  return {JoinLines({
              launch_copy,
              u"という別のﾌｧｲﾙが既にあります。",
              u"暗号ﾌｧｲﾙで置き換えてもよろしいですか？",
          }),
          u"ご注意", MessageButtons::kYesNo, MessageIcon::kExclamation};
}

MessageBoxContent FatalError(uint32_t number, std::u16string_view description) {
  std::u16string number_text;
  for (const char c : std::to_string(number)) number_text += char16_t(c);
  return PlainMessage(JoinLines({u"ｴﾗｰ番号: " + number_text, description}));
}

}  // namespace kvnopen
