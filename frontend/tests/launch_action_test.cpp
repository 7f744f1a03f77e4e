#include "frontend/logic/launch_action.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "core/tests/memory_disk.h"
#include "frontend/logic/launch_texts.h"
#include "frontend/logic/utf16.h"

namespace kvnopen {
namespace {

using cod::test_support::Bytes;
using cod::test_support::MemoryDisk;

Bytes B(std::string_view text) {
  return {text.begin(), text.end()};
}

// A virtual disk, with the copies asked of it, and a log of what the action
// asked for.
class FakeSystem : public LaunchSystem {
 public:
  struct CopyingDisk : MemoryDisk {
    std::vector<std::string> copied;  // from, to
    std::optional<uint32_t> copy_error;
    void copy_over(const std::string& from, const std::string& to) override {
      copied = {from, to};
      if (copy_error) throw cod::DiskError("cannot copy", *copy_error);
      MemoryDisk::copy_over(from, to);
    }
  } disk;
  bool answer_yes = true;
  std::optional<SystemError> start_error;
  std::vector<MessageBoxContent> shown;
  std::vector<std::u16string> started;  // command line, then current folder

  bool Show(const MessageBoxContent& box) override {
    shown.push_back(box);
    // answer_yes counts only for questions; a plain message is always confirmed, so answer_yes =
    // false cannot stop the action at the notice.
    return box.buttons == MessageButtons::kOk || answer_yes;
  }
  cod::Disk& Disk() override { return disk; }
  std::u16string ErrorText(uint32_t number) override {
    // %1 stays in the text, as SystemError allows, so the tests can see whether the action puts
    // the right path in.
    return number == ENOENT ? u"%1 not found" : number == 5 ? u"%1 denied" : u"?";
  }
  std::optional<SystemError> StartProcess(const std::u16string& command_line,
                                          const std::u16string& current_folder) override {
    started = {command_line, current_folder};
    return start_error;
  }
};

TEST(LaunchActionTest, EmptyBoxesStopWithTheirMessageAndTouchNothing) {
  struct Case {
    std::u16string file, password, message;
  };
  // A file box with nothing but blanks or a pair of quotes counts as empty, and with both boxes
  // empty the file's message comes first. C:\a.cod exists, so the last case stops for its password
  // alone.
  for (const Case& c :
       {Case{u"", u"pw", kNoCipherFileText}, Case{u"", u"", kNoCipherFileText},
        Case{u" \t ", u"pw", kNoCipherFileText}, Case{u"\"\"", u"pw", kNoCipherFileText},
        Case{u"C:\\a.cod", u"", kNoPasswordText}}) {
    FakeSystem system;
    system.disk.files["C:\\a.cod"] = B("cipher");
    EXPECT_EQ(RunLaunchAction(c.file, c.password, system), LaunchOutcome::kStay);
    ASSERT_EQ(system.shown.size(), 1u);
    EXPECT_EQ(system.shown[0].text, c.message);
    EXPECT_EQ(system.shown[0].caption, kAppTitle);
    EXPECT_EQ(system.shown[0].icon, MessageIcon::kNone);
    EXPECT_EQ(system.disk.files.size(), 1u);
    EXPECT_TRUE(system.started.empty());
  }
}

// "a.b.cod" becomes "a.exe": the name is cut at its first dot, not its last. The two blanks in the
// command line are the separator and the password's own.
TEST(LaunchActionTest, CopiesShowsTheNoticeAndStartsTheLaunchCopyInItsFolder) {
  FakeSystem system;
  system.disk.files["C:\\my data\\a.b.cod"] = B("cipher");
  EXPECT_EQ(RunLaunchAction(u"C:\\my data\\a.b.cod", u" two words", system), LaunchOutcome::kEnd);
  EXPECT_EQ(system.disk.files["C:\\my data\\a.exe"], B("cipher"));
  ASSERT_EQ(system.shown.size(), 1u);
  EXPECT_EQ(system.shown[0].text, Notice(u"C:\\my data\\a.exe").text);
  EXPECT_EQ(system.started,
            (std::vector<std::u16string>{u"\"C:\\my data\\a.exe\"  two words", u"C:\\my data\\"}));
}

// Pasted and typed forms of one path all reach the same files; the
// password keeps its blanks, which the stub reads as they are.
TEST(LaunchActionTest, TheFileTextLosesSurroundingBlanksAndQuotesThePasswordKeepsThem) {
  // Blanks go both outside and inside the quotes. The password of two blanks gives three after the
  // quoted path, the first being the separator.
  for (const std::u16string file_text :
       {u"\"C:\\d\\a.cod\"", u"  \"C:\\d\\a.cod\"\t", u"\" C:\\d\\a.cod \"", u" C:\\d\\a.cod "}) {
    FakeSystem system;
    system.disk.files["C:\\d\\a.cod"] = B("cipher");
    EXPECT_EQ(RunLaunchAction(file_text, u"  ", system), LaunchOutcome::kEnd);
    EXPECT_EQ(system.disk.copied, (std::vector<std::string>{"C:\\d\\a.cod", "C:\\d\\a.exe"}));
    EXPECT_EQ(system.started, (std::vector<std::u16string>{u"\"C:\\d\\a.exe\"   ", u"C:\\d\\"}));
  }
}

TEST(LaunchActionTest, ABareFileNameStartsInTheCurrentFolder) {
  FakeSystem system;
  system.disk.files["a.cod"] = B("cipher");
  RunLaunchAction(u"a.cod", u"pw", system);
  EXPECT_EQ(system.started, (std::vector<std::u16string>{u"\"a.exe\" pw", u""}));
}

// The extension is recognised in capitals, and the command line then carries .exe in lower case,
// which is the same file to Windows.
TEST(LaunchActionTest, AFileEndingInExeIsStartedAsItIsWithAShorterNotice) {
  FakeSystem system;
  system.disk.files["C:\\d\\A.EXE"] = B("cipher");
  EXPECT_EQ(RunLaunchAction(u"C:\\d\\A.EXE", u"pw", system), LaunchOutcome::kEnd);
  EXPECT_EQ(system.disk.files.size(), 1u);
  EXPECT_TRUE(system.disk.copied.empty());
  ASSERT_EQ(system.shown.size(), 1u);
  EXPECT_EQ(system.shown[0].text, NoticeWithoutLaunchCopy().text);
  EXPECT_EQ(system.started.at(0), u"\"C:\\d\\A.exe\" pw");
}

// Whether or not a copy would be made, a missing file ends the program with
// the system's error before any notice, or the question about another file
// under the launch copy's name.
TEST(LaunchActionTest, AMissingFileEndsWithTheErrorBeforeTheNotice) {
  for (const std::u16string missing : {u"C:\\d\\missing.exe", u"C:\\d\\missing.cod"}) {
    FakeSystem system;
    // The erase below removes this file in the first case and nothing in the second. There the
    // program stays under the launch copy's name, so asking about it before looking for the cipher
    // file would show the wrong box first.
    system.disk.files["C:\\d\\missing.exe"] = B("program");
    system.disk.files.erase(ToUtf8(missing));
    EXPECT_EQ(RunLaunchAction(missing, u"pw", system), LaunchOutcome::kEnd);
    ASSERT_EQ(system.shown.size(), 1u);
    EXPECT_EQ(system.shown[0].text, FatalError({ENOENT, u"%1 not found"}, missing).text);
    EXPECT_TRUE(system.disk.copied.empty());
    EXPECT_TRUE(system.started.empty());
  }
}

// A folder under the cipher file's name is no file, as the system words it.
TEST(LaunchActionTest, AFolderEndsWithFileNotFound) {
  FakeSystem system;
  system.disk.folders.insert("d/a.cod/");
  EXPECT_EQ(RunLaunchAction(u"d/a.cod", u"pw", system), LaunchOutcome::kEnd);
  ASSERT_EQ(system.shown.size(), 1u);
  EXPECT_EQ(system.shown[0].text, FatalError({ENOENT, u"%1 not found"}, u"d/a.cod").text);
  EXPECT_TRUE(system.started.empty());
}

// What cannot be compared may be another file: the user is asked first.
TEST(LaunchActionTest, ALaunchCopyThatCannotBeReadCountsAsAnotherFile) {
  FakeSystem system;
  system.answer_yes = false;
  system.disk.files["a.cod"] = B("cipher");
  system.disk.files["a.exe"] = B("cipher");
  // Both files hold the same bytes, so only the failing read can lead to the question; no error
  // box may take its place.
  system.disk.fail_read_after = 0;
  EXPECT_EQ(RunLaunchAction(u"a.cod", u"pw", system), LaunchOutcome::kStay);
  ASSERT_EQ(system.shown.size(), 1u);
  EXPECT_EQ(system.shown[0].text, ReplaceQuestion(u"a.exe").text);
  EXPECT_TRUE(system.disk.copied.empty());
}

// Equal contents are taken for a copy from an earlier run. The copy is still made again, as copied
// shows.
TEST(LaunchActionTest, AnEarlierLaunchCopyIsReplacedWithoutAsking) {
  FakeSystem system;
  system.disk.files["a.cod"] = B("cipher");
  system.disk.files["a.exe"] = B("cipher");
  RunLaunchAction(u"a.cod", u"pw", system);
  ASSERT_EQ(system.shown.size(), 1u);  // the notice alone
  EXPECT_EQ(system.shown[0].caption, u"ご注意");
  EXPECT_EQ(system.disk.copied, (std::vector<std::string>{"a.cod", "a.exe"}));
  EXPECT_FALSE(system.started.empty());
}

// On Yes the question is followed by the copy and the start; on No neither happens and the program
// under that name keeps its bytes.
TEST(LaunchActionTest, AnotherFileIsReplacedOnlyWhenTheUserAgrees) {
  for (const bool yes : {true, false}) {
    FakeSystem system;
    system.answer_yes = yes;
    system.disk.files["a.cod"] = B("cipher");
    system.disk.files["a.exe"] = B("program");
    EXPECT_EQ(RunLaunchAction(u"a.cod", u"pw", system),
              yes ? LaunchOutcome::kEnd : LaunchOutcome::kStay);
    ASSERT_FALSE(system.shown.empty());
    EXPECT_EQ(system.shown[0].text, ReplaceQuestion(u"a.exe").text);
    EXPECT_EQ(system.shown[0].buttons, MessageButtons::kYesNo);
    EXPECT_EQ(system.disk.files["a.exe"], B(yes ? "cipher" : "program"));
    EXPECT_EQ(system.started.empty(), !yes);
  }
}

// One box, the error: the copy comes before the notice, so no DOS window is promised. %1 becomes
// the target of the copy, a.exe, not the cipher file.
TEST(LaunchActionTest, AFailedCopyEndsWithTheErrorNamingTheLaunchCopyAndStartsNothing) {
  FakeSystem system;
  system.disk.files["C:\\d\\a.cod"] = B("cipher");
  system.disk.copy_error = 5;
  EXPECT_EQ(RunLaunchAction(u"C:\\d\\a.cod", u"pw", system), LaunchOutcome::kEnd);
  ASSERT_EQ(system.shown.size(), 1u);
  EXPECT_EQ(system.shown[0].text, u"ｴﾗｰ番号: 5\r\nC:\\d\\a.exe denied");
  EXPECT_TRUE(system.started.empty());
}

// 5 is not among the codes of MeansNoDosSubsystem, so it is reported instead of leading to the
// native route.
TEST(LaunchActionTest, AFailedStartEndsWithTheErrorNamingTheLaunchCopyAfterTheNotice) {
  FakeSystem system;
  system.disk.files["C:\\d\\a.cod"] = B("cipher");
  system.start_error = SystemError{5, u"%1 denied"};
  EXPECT_EQ(RunLaunchAction(u"C:\\d\\a.cod", u"pw", system), LaunchOutcome::kEnd);
  ASSERT_EQ(system.shown.size(), 2u);
  EXPECT_EQ(system.shown[0].caption, u"ご注意");
  EXPECT_EQ(system.shown[1].text, u"ｴﾗｰ番号: 5\r\nC:\\d\\a.exe denied");
}

// The caller goes on with the native route; a file started as it is stays.
TEST(LaunchActionTest, AStartThatCannotRunDosRemovesOnlyTheCopyItMade) {
  // For a.cod the copy a.exe is made and removed again; for a.exe none is made and the file itself
  // must stay. Either way one file remains, and no error box appears: the outcome kNoDosSubsystem
  // tells the caller.
  for (const std::u16string file : {u"C:\\d\\a.cod", u"C:\\d\\a.exe"}) {
    FakeSystem system;
    system.disk.files[ToUtf8(file)] = B("cipher");
    system.start_error = SystemError{193, u"%1 bad exe"};
    EXPECT_EQ(RunLaunchAction(file, u"pw", system), LaunchOutcome::kNoDosSubsystem);
    ASSERT_EQ(system.shown.size(), 1u);
    EXPECT_EQ(system.shown[0].caption, u"ご注意");
    EXPECT_EQ(system.disk.files.size(), 1u);
    EXPECT_TRUE(system.disk.files.contains(ToUtf8(file)));
  }
}

}  // namespace
}  // namespace kvnopen
