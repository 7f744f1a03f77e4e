/*
 * Compares the program's message boxes with their exact wording, caption and icon. The long notice
 * is checked as a whole, then against its shorter variant, and then by counting characters that
 * are easily confused on screen. The error box is checked with system descriptions whose numbered
 * inserts have to be replaced by the path of the started file.
 */
#include "frontend/logic/launch_texts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kvnopen {
namespace {

TEST(NoticeTest, IsTheElevenLinesJoinedByCrLfWithTheLaunchCopyOnLineTen) {
  const MessageBoxContent notice = Notice(u"C:\\my data\\sample.exe");
  EXPECT_EQ(notice.text,
            u"DOSﾌﾟﾛﾝﾌﾟﾄ ｳｲﾝﾄﾞｳが表示され、暗号の解読が実行されます。\r\n"
            u"解読されたﾌｧｲﾙは､暗号ﾌｧｲﾙと同じﾌｫﾙﾀﾞに作成されます｡\r\n"
            u"DOSﾌﾟﾛﾝﾌﾟﾄ ｳｲﾝﾄﾞｳは､自動的には閉じません｡\r\n"
            u"ﾀｲﾄﾙﾊﾞｰに完了の文字が表示されたら､ｳｲﾝﾄﾞｳ右上のＸﾎﾞﾀﾝをｸﾘｯｸして\r\n"
            u"手動でｳｲﾝﾄﾞｳを閉じて下さい｡\r\n"
            u"\r\n"
            u"ﾊﾟｽﾜｰﾄﾞに誤りがあっても解読されたﾌｧｲﾙは作成されますが､\r\n"
            u"そのﾌｧｲﾙは､正しく解読されていません｡\r\n"
            u"\r\n"
            u"C:\\my data\\sample.exe\r\n"
            u"というﾌｧｲﾙが作成されますが、解読後は不要ですので削除して下さい。");
  EXPECT_EQ(notice.caption, u"ご注意");
  EXPECT_EQ(notice.buttons, MessageButtons::kOk);
  EXPECT_EQ(notice.icon, MessageIcon::kExclamation);
}

TEST(NoticeTest, ForAFileStartedAsItIsEndsAfterTheEighthLine) {
  const std::u16string full = Notice(u"C:\\d\\a.exe").text;
  const std::u16string tail =
      u"\r\n\r\nC:\\d\\a.exe\r\nというﾌｧｲﾙが作成されますが、解読後は不要ですので削除して下さい。";
  // This has to stop the test on failure: with a tail longer than the text, the subtraction below
  // would wrap around.
  ASSERT_TRUE(full.ends_with(tail));
  const MessageBoxContent shorter = NoticeWithoutLaunchCopy();
  EXPECT_EQ(shorter.text, full.substr(0, full.size() - tail.size()));
  EXPECT_TRUE(shorter.text.ends_with(u"そのﾌｧｲﾙは､正しく解読されていません｡"));
  EXPECT_EQ(shorter.caption, u"ご注意");
  EXPECT_EQ(shorter.icon, MessageIcon::kExclamation);
}

// The look-alike characters, by code point, so that a full-width and a
// half-width form cannot pass for each other.
TEST(NoticeTest, KeepsHalfAndFullWidthFormsApart) {
  // The path is a plain "x", so it adds nothing to the counts.
  const std::u16string text = Notice(u"x").text;
  const auto count = [&](char16_t c) { return std::ranges::count(text, c); };
  EXPECT_EQ(count(u'\u3001'), 2);  // "、" in lines 1 and 11
  EXPECT_EQ(count(u'\u3002'), 2);  // "。" in lines 1 and 11
  EXPECT_EQ(count(u'\uFF64'), 5);  // "､" in lines 2, 3, 4, 7, 8
  EXPECT_EQ(count(u'\uFF61'), 4);  // "｡" in lines 2, 3, 5, 8
  EXPECT_EQ(count(u'\uFF38'), 1);  // full-width "Ｘ"
  EXPECT_EQ(count(u'\uFF70'), 2);  // half-width "ｰ" of "ﾀｲﾄﾙﾊﾞｰ" and "ﾊﾟｽﾜｰﾄﾞ"
  EXPECT_EQ(count(u'\u30FC'), 0);  // never the full-width prolonged sound mark
  EXPECT_EQ(count(u'\u3000'), 0);  // the blank in "DOSﾌﾟﾛﾝﾌﾟﾄ ｳｲﾝﾄﾞｳ" is ASCII
}

TEST(InputMessagesTest, EndInTheFullWidthFullStop) {
  EXPECT_EQ(std::u16string_view(kNoCipherFileText).back(), u'\u3002');
  EXPECT_EQ(std::u16string_view(kNoPasswordText).back(), u'\u3002');
}

TEST(FatalErrorTest, NamesTheNumberAndTheSystemsDescriptionWithItsInsertsFilled) {
  struct Case {
    std::u16string_view description, shown;
  };
  // The number after the percent sign is read to its last digit, so %10 is insert ten and comes
  // out empty, not %1 followed by "0". A format between two exclamation marks belongs to the
  // insert and vanishes with it, while a single mark, as in "%1!", stays as text.
  for (const Case& c : {
           Case{u"description", u"description"},
           Case{u"%1 の EXE フォーマットが不正です。",
                u"C:\\a b\\s.exe の EXE フォーマットが不正です。"},
           Case{u"%1!s! is bad", u"C:\\a b\\s.exe is bad"},
           Case{u"insert %2 into %1", u"insert  into C:\\a b\\s.exe"},  // nothing stands for %2
           Case{u"%10 and %1", u" and C:\\a b\\s.exe"},
           Case{u"100% sure, 5%", u"100% sure, 5%"},  // no insert
           Case{u"%1!", u"C:\\a b\\s.exe!"},
       }) {
    const MessageBoxContent box =
        FatalError({32, std::u16string(c.description)}, u"C:\\a b\\s.exe");
    EXPECT_EQ(box.text, u"ｴﾗｰ番号: 32\r\n" + std::u16string(c.shown));
    EXPECT_EQ(box.caption, kAppTitle);
    EXPECT_EQ(box.icon, MessageIcon::kNone);
  }
}

}  // namespace
}  // namespace kvnopen
