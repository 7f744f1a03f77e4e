#include "frontend/logic/launch_action.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "frontend/logic/launch_texts.h"

namespace kvnopen {
namespace {

// A file system of named contents and a log of what the action asked for.
class FakeSystem : public LaunchSystem {
 public:
  std::map<std::u16string, std::string> files;
  bool answer_yes = true;
  std::optional<SystemError> copy_error, start_error;
  std::vector<MessageBoxContent> shown;
  std::vector<std::u16string> started;  // command line, then current folder
  std::vector<std::u16string> copied;   // from, to

  bool Show(const MessageBoxContent& box) override {
    shown.push_back(box);
    return box.buttons == MessageButtons::kOk || answer_yes;
  }
  std::optional<SystemError> CheckFileExists(const std::u16string& path) override {
    if (files.contains(path)) return std::nullopt;
    return SystemError{2, u"%1 not found"};
  }
  bool SameContents(const std::u16string& a, const std::u16string& b) override {
    return files.contains(a) && files.contains(b) && files[a] == files[b];
  }
  std::optional<SystemError> CopyFileOver(const std::u16string& from,
                                          const std::u16string& to) override {
    copied = {from, to};
    if (copy_error) return copy_error;
    files[to] = files[from];
    return std::nullopt;
  }
  std::optional<SystemError> StartProcess(const std::u16string& command_line,
                                          const std::u16string& current_folder) override {
    started = {command_line, current_folder};
    return start_error;
  }
  void RemoveFile(const std::u16string& path) override { files.erase(path); }
};

TEST(LaunchActionTest, EmptyBoxesStopWithTheirMessageAndTouchNothing) {
  struct Case {
    std::u16string file, password, message;
  };
  for (const Case& c :
       {Case{u"", u"pw", kNoCipherFileText}, Case{u"", u"", kNoCipherFileText},
        Case{u" \t ", u"pw", kNoCipherFileText}, Case{u"\"\"", u"pw", kNoCipherFileText},
        Case{u"C:\\a.cod", u"", kNoPasswordText}}) {
    FakeSystem system;
    system.files[u"C:\\a.cod"] = "cipher";
    EXPECT_EQ(RunLaunchAction(c.file, c.password, system), LaunchOutcome::kStay);
    ASSERT_EQ(system.shown.size(), 1u);
    EXPECT_EQ(system.shown[0].text, c.message);
    EXPECT_EQ(system.shown[0].caption, kAppTitle);
    EXPECT_EQ(system.shown[0].icon, MessageIcon::kNone);
    EXPECT_EQ(system.files.size(), 1u);
    EXPECT_TRUE(system.started.empty());
  }
}

TEST(LaunchActionTest, CopiesShowsTheNoticeAndStartsTheLaunchCopyInItsFolder) {
  FakeSystem system;
  system.files[u"C:\\my data\\a.b.cod"] = "cipher";
  EXPECT_EQ(RunLaunchAction(u"C:\\my data\\a.b.cod", u" two words", system), LaunchOutcome::kEnd);
  EXPECT_EQ(system.files[u"C:\\my data\\a.exe"], "cipher");
  ASSERT_EQ(system.shown.size(), 1u);
  EXPECT_EQ(system.shown[0].text, Notice(u"C:\\my data\\a.exe").text);
  EXPECT_EQ(system.started,
            (std::vector<std::u16string>{u"\"C:\\my data\\a.exe\"  two words", u"C:\\my data\\"}));
}

// Pasted and typed forms of one path all reach the same files; the
// password keeps its blanks, which the stub reads as they are.
TEST(LaunchActionTest, TheFileTextLosesSurroundingBlanksAndQuotesThePasswordKeepsThem) {
  for (const std::u16string file_text :
       {u"\"C:\\d\\a.cod\"", u"  \"C:\\d\\a.cod\"\t", u"\" C:\\d\\a.cod \"", u" C:\\d\\a.cod "}) {
    FakeSystem system;
    system.files[u"C:\\d\\a.cod"] = "cipher";
    EXPECT_EQ(RunLaunchAction(file_text, u"  ", system), LaunchOutcome::kEnd);
    EXPECT_EQ(system.copied, (std::vector<std::u16string>{u"C:\\d\\a.cod", u"C:\\d\\a.exe"}));
    EXPECT_EQ(system.started, (std::vector<std::u16string>{u"\"C:\\d\\a.exe\"   ", u"C:\\d\\"}));
  }
}

TEST(LaunchActionTest, ABareFileNameStartsInTheCurrentFolder) {
  FakeSystem system;
  system.files[u"a.cod"] = "cipher";
  RunLaunchAction(u"a.cod", u"pw", system);
  EXPECT_EQ(system.started, (std::vector<std::u16string>{u"\"a.exe\" pw", u""}));
}

TEST(LaunchActionTest, AFileEndingInExeIsStartedAsItIsWithAShorterNotice) {
  FakeSystem system;
  system.files[u"C:\\d\\A.EXE"] = "cipher";
  EXPECT_EQ(RunLaunchAction(u"C:\\d\\A.EXE", u"pw", system), LaunchOutcome::kEnd);
  EXPECT_EQ(system.files.size(), 1u);
  EXPECT_TRUE(system.copied.empty());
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
    system.files[u"C:\\d\\missing.exe"] = "program";
    system.files.erase(missing);
    EXPECT_EQ(RunLaunchAction(missing, u"pw", system), LaunchOutcome::kEnd);
    ASSERT_EQ(system.shown.size(), 1u);
    EXPECT_EQ(system.shown[0].text, FatalError({2, u"%1 not found"}, missing).text);
    EXPECT_TRUE(system.copied.empty());
    EXPECT_TRUE(system.started.empty());
  }
}

TEST(LaunchActionTest, AnEarlierLaunchCopyIsReplacedWithoutAsking) {
  FakeSystem system;
  system.files[u"a.cod"] = "cipher";
  system.files[u"a.exe"] = "cipher";
  RunLaunchAction(u"a.cod", u"pw", system);
  ASSERT_EQ(system.shown.size(), 1u);  // the notice alone
  EXPECT_EQ(system.shown[0].caption, u"ご注意");
  EXPECT_EQ(system.copied, (std::vector<std::u16string>{u"a.cod", u"a.exe"}));
  EXPECT_FALSE(system.started.empty());
}

TEST(LaunchActionTest, AnotherFileIsReplacedOnlyWhenTheUserAgrees) {
  for (const bool yes : {true, false}) {
    FakeSystem system;
    system.answer_yes = yes;
    system.files[u"a.cod"] = "cipher";
    system.files[u"a.exe"] = "program";
    EXPECT_EQ(RunLaunchAction(u"a.cod", u"pw", system),
              yes ? LaunchOutcome::kEnd : LaunchOutcome::kStay);
    ASSERT_FALSE(system.shown.empty());
    EXPECT_EQ(system.shown[0].text, ReplaceQuestion(u"a.exe").text);
    EXPECT_EQ(system.shown[0].buttons, MessageButtons::kYesNo);
    EXPECT_EQ(system.files[u"a.exe"], yes ? "cipher" : "program");
    EXPECT_EQ(system.started.empty(), !yes);
  }
}

TEST(LaunchActionTest, AFailedCopyEndsWithTheErrorNamingTheLaunchCopyAndStartsNothing) {
  FakeSystem system;
  system.files[u"C:\\d\\a.cod"] = "cipher";
  system.copy_error = SystemError{5, u"%1 denied"};
  EXPECT_EQ(RunLaunchAction(u"C:\\d\\a.cod", u"pw", system), LaunchOutcome::kEnd);
  ASSERT_EQ(system.shown.size(), 1u);
  EXPECT_EQ(system.shown[0].text, u"ｴﾗｰ番号: 5\r\nC:\\d\\a.exe denied");
  EXPECT_TRUE(system.started.empty());
}

TEST(LaunchActionTest, AFailedStartEndsWithTheErrorNamingTheLaunchCopyAfterTheNotice) {
  FakeSystem system;
  system.files[u"C:\\d\\a.cod"] = "cipher";
  system.start_error = SystemError{5, u"%1 denied"};
  EXPECT_EQ(RunLaunchAction(u"C:\\d\\a.cod", u"pw", system), LaunchOutcome::kEnd);
  ASSERT_EQ(system.shown.size(), 2u);
  EXPECT_EQ(system.shown[0].caption, u"ご注意");
  EXPECT_EQ(system.shown[1].text, u"ｴﾗｰ番号: 5\r\nC:\\d\\a.exe denied");
}

// The caller goes on with the native route; a file started as it is stays.
TEST(LaunchActionTest, AStartThatCannotRunDosRemovesOnlyTheCopyItMade) {
  for (const std::u16string file : {u"C:\\d\\a.cod", u"C:\\d\\a.exe"}) {
    FakeSystem system;
    system.files[file] = "cipher";
    system.start_error = SystemError{193, u"%1 bad exe"};
    EXPECT_EQ(RunLaunchAction(file, u"pw", system), LaunchOutcome::kNoDosSubsystem);
    ASSERT_EQ(system.shown.size(), 1u);
    EXPECT_EQ(system.shown[0].caption, u"ご注意");
    EXPECT_EQ(system.files.size(), 1u);
    EXPECT_TRUE(system.files.contains(file));
  }
}

}  // namespace
}  // namespace kvnopen
