#include "frontend/logic/launch_copy.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/utf8.h"

namespace kvnopen {
namespace {

struct StripCase {
  // The case's part of the test's name: short and plain, where the path
  // would give every line of the test list its width.
  const char* name;
  std::u16string_view path;
  std::u16string_view stripped;
};

// Shows the case in test output: the UTF-8 form of its path.
void PrintTo(const StripCase& c, std::ostream* out) {
  *out << cod::utf8_of_utf16(c.path);
}

class StripExtensionTest : public testing::TestWithParam<StripCase> {};

TEST_P(StripExtensionTest, DropsEverythingFromTheFirstDotOfTheLastComponent) {
  EXPECT_EQ(StripExtension(GetParam().path), GetParam().stripped);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, StripExtensionTest,
    testing::Values(
        StripCase{"two_dots", u"C:\\data\\a.b.cod", u"C:\\data\\a"},
        StripCase{"one_dot", u"C:\\data\\sample.cod", u"C:\\data\\sample"},
        StripCase{"dotted_folders", u"C:\\my.data\\v1.2\\sample.cod", u"C:\\my.data\\v1.2\\sample"},
        StripCase{"dotted_folder_no_dot", u"C:\\my.data\\sample", u"C:\\my.data\\sample"},
        StripCase{"name_only", u"sample.cod", u"sample"}, StripCase{"three_parts", u"a.b.c", u"a"},
        StripCase{"extension_only", u".cod", u""},
        StripCase{"folder_only", u"C:\\data\\", u"C:\\data\\"},
        StripCase{"no_dot", u"sample", u"sample"}, StripCase{"drive_relative", u"C:a.cod", u"C:a"},
        // "/" separates components as "\" does.
        StripCase{"slashes", u"C:/cod/v1.2/sample.cod", u"C:/cod/v1.2/sample"},
        StripCase{"mixed_separators", u"C:\\cod/v1.2\\x.y/sample", u"C:\\cod/v1.2\\x.y/sample"},
        StripCase{"japanese", u"ｷｬﾝｾﾙ\\暗号.ﾃﾞｰﾀ.cod", u"ｷｬﾝｾﾙ\\暗号"}),
    [](const testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

TEST(TrimFileTextTest, DropsSurroundingBlanksAndOnePairOfSurroundingQuotes) {
  struct Case {
    std::u16string_view text, path;
  };
  // Blanks go on both sides of the quotes: outside them first, so that the pair is found, then
  // inside. A lone quote must not count as its own partner, so a pair needs at least two
  // characters.
  for (const Case& c : {
           Case{u"\"C:\\my data\\a.cod\"", u"C:\\my data\\a.cod"},  // Explorer's "copy as path"
           Case{u" \t\"C:\\a.cod\"  ", u"C:\\a.cod"},
           Case{u"\" C:\\a.cod \"", u"C:\\a.cod"},
           Case{u"  C:\\my data\\a.cod ", u"C:\\my data\\a.cod"},  // inner blanks stay
           Case{u"\"\"C:\\a.cod\"\"", u"\"C:\\a.cod\""},           // one pair only
           Case{u"\"C:\\a.cod", u"\"C:\\a.cod"},                   // no pair: left for the system
           Case{u"\"", u"\""},
           Case{u"\"\"", u""},
           Case{u"   ", u""},
       }) {
    EXPECT_EQ(TrimFileText(c.text), c.path);
  }
}

TEST(LaunchCopyPathTest, ReplacesTheExtensionOrAppendsWhenThereIsNone) {
  EXPECT_EQ(LaunchCopyPath(u"C:\\data\\sample.cod"), u"C:\\data\\sample.exe");
  EXPECT_EQ(LaunchCopyPath(u"sample.cod"), u"sample.exe");
  EXPECT_EQ(LaunchCopyPath(u"C:\\my.data\\sample"), u"C:\\my.data\\sample.exe");
}

TEST(FolderOfTest, KeepsThePathUpToItsLastSeparator) {
  EXPECT_EQ(FolderOf(u"C:\\data\\sample.exe"), u"C:\\data\\");
  EXPECT_EQ(FolderOf(u"C:/cod/v1.2/sample.exe"), u"C:/cod/v1.2/");
  EXPECT_EQ(FolderOf(u"C:\\sample.exe"), u"C:\\");
  // The colon ends the folder part as well; dropping it would lose the drive.
  EXPECT_EQ(FolderOf(u"C:sample.exe"), u"C:");
  EXPECT_EQ(FolderOf(u"\\\\server\\share\\s.exe"), u"\\\\server\\share\\");
  EXPECT_EQ(FolderOf(u"sample.exe"), u"");
}

TEST(IsOwnLaunchCopyTest, HoldsForAFileEndingInExeInAnyCase) {
  EXPECT_TRUE(IsOwnLaunchCopy(u"C:\\d\\a.exe", LaunchCopyPath(u"C:\\d\\a.exe")));
  // The copy's path is C:\D\A.exe, so the two match only when case is ignored.
  EXPECT_TRUE(IsOwnLaunchCopy(u"C:\\D\\A.EXE", LaunchCopyPath(u"C:\\D\\A.EXE")));
  // Stripping from the first dot gives C:\d\a.exe, which is a different file although the source
  // ends in .exe.
  EXPECT_FALSE(IsOwnLaunchCopy(u"C:\\d\\a.b.exe", LaunchCopyPath(u"C:\\d\\a.b.exe")));
  EXPECT_FALSE(IsOwnLaunchCopy(u"C:\\d\\a.cod", LaunchCopyPath(u"C:\\d\\a.cod")));
  EXPECT_FALSE(IsOwnLaunchCopy(u"C:\\d\\a", LaunchCopyPath(u"C:\\d\\a")));
}

TEST(CommandLineTest, QuotesThePathAndPassesThePasswordAsTyped) {
  EXPECT_EQ(CommandLine(u"C:\\data\\sample.exe", u"pw"), u"\"C:\\data\\sample.exe\" pw");
  EXPECT_EQ(CommandLine(u"C:\\my data\\s.exe", u"two words"), u"\"C:\\my data\\s.exe\" two words");
  // One separating blank plus the two of the password make three.
  EXPECT_EQ(CommandLine(u"s.exe", u"  "), u"\"s.exe\"   ");
  EXPECT_EQ(CommandLine(u"s.exe", u"\"%a%\""), u"\"s.exe\" \"%a%\"");
}

}  // namespace
}  // namespace kvnopen
