#include "launch_action.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "launch_texts.h"

namespace kvnopen {
namespace {

// A file system of named contents and a log of what the action asked for.
class FakeSystem : public LaunchSystem {
 public:
  std::map<std::u16string, std::string> files;
  bool answer_yes = true;
  std::optional<SystemError> start_error;
  std::vector<MessageBoxContent> shown;
  std::vector<std::u16string> started;  // application, then command line

  bool Show(const MessageBoxContent& box) override {
    shown.push_back(box);
    return box.buttons == MessageButtons::kOk || answer_yes;
  }
  bool FileExists(const std::u16string& path) override { return files.contains(path); }
  bool SameContents(const std::u16string& a, const std::u16string& b) override {
    return files.contains(a) && files.contains(b) && files[a] == files[b];
  }
  std::optional<SystemError> CopyFileOver(const std::u16string& from,
                                          const std::u16string& to) override {
    if (!files.contains(from)) return SystemError{2, u"not found"};
    files[to] = files[from];
    return std::nullopt;
  }
  std::optional<SystemError> StartProcess(const std::u16string& application,
                                          const std::u16string& command_line) override {
    started = {application, command_line};
    return start_error;
  }
  void RemoveFile(const std::u16string& path) override { files.erase(path); }
};

TEST(LaunchActionTest, EmptyBoxesStopWithTheirMessageAndTouchNothing) {
  struct Case {
    std::u16string file, password, message;
  };
  for (const Case& c : {Case{u"", u"pw", kNoCipherFileText}, Case{u"", u"", kNoCipherFileText},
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

TEST(LaunchActionTest, CopiesShowsTheNoticeAndStartsTheLaunchCopy) {
  FakeSystem system;
  system.files[u"C:\\my data\\a.b.cod"] = "cipher";
  EXPECT_EQ(RunLaunchAction(u"C:\\my data\\a.b.cod", u" two words", system), LaunchOutcome::kEnd);
  EXPECT_EQ(system.files[u"C:\\my data\\a.exe"], "cipher");
  ASSERT_EQ(system.shown.size(), 1u);
  EXPECT_EQ(system.shown[0].text, Notice(u"C:\\my data\\a.exe").text);
  EXPECT_EQ(system.started, (std::vector<std::u16string>{u"C:\\my data\\a.exe",
                                                         u"\"C:\\my data\\a.exe\"  two words"}));
}

TEST(LaunchActionTest, BlanksAreNotEmpty) {
  FakeSystem system;
  system.files[u" "] = "cipher";
  EXPECT_EQ(RunLaunchAction(u" ", u"  ", system), LaunchOutcome::kEnd);
  EXPECT_EQ(system.started.at(1), u"\" .exe\"   ");
}

TEST(LaunchActionTest, AFileEndingInExeIsLaunchedWithoutACopy) {
  FakeSystem system;
  system.files[u"C:\\d\\A.EXE"] = "cipher";
  EXPECT_EQ(RunLaunchAction(u"C:\\d\\A.EXE", u"pw", system), LaunchOutcome::kEnd);
  EXPECT_EQ(system.files.size(), 1u);
  EXPECT_EQ(system.started.at(0), u"C:\\d\\A.exe");
}

TEST(LaunchActionTest, AnEarlierLaunchCopyIsReplacedWithoutAsking) {
  FakeSystem system;
  system.files[u"a.cod"] = "cipher";
  system.files[u"a.exe"] = "cipher";
  RunLaunchAction(u"a.cod", u"pw", system);
  ASSERT_EQ(system.shown.size(), 1u);  // the notice alone
  EXPECT_EQ(system.shown[0].caption, u"ご注意");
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

TEST(LaunchActionTest, AFailedCopyEndsWithTheErrorAndStartsNothing) {
  FakeSystem system;
  EXPECT_EQ(RunLaunchAction(u"C:\\missing.cod", u"pw", system), LaunchOutcome::kEnd);
  ASSERT_EQ(system.shown.size(), 1u);
  EXPECT_EQ(system.shown[0].text, FatalError(2, u"not found").text);
  EXPECT_TRUE(system.started.empty());
}

TEST(LaunchActionTest, AFailedStartEndsWithTheErrorAfterTheNotice) {
  FakeSystem system;
  system.files[u"a.cod"] = "cipher";
  system.start_error = SystemError{5, u"access denied"};
  EXPECT_EQ(RunLaunchAction(u"a.cod", u"pw", system), LaunchOutcome::kEnd);
  ASSERT_EQ(system.shown.size(), 2u);
  EXPECT_EQ(system.shown[0].caption, u"ご注意");
  EXPECT_EQ(system.shown[1].text, FatalError(5, u"access denied").text);
}

}  // namespace
}  // namespace kvnopen
