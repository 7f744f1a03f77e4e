// coddecode in the user's language: Japanese where the locale (Linux) or the
// UI language (Windows, here under Wine) is Japanese, English otherwise. A
// handful of texts of each kind: --help, a usage error, the line for a file
// written, a refusal, a warning, and a line that carries the system's text.
#include <gtest/gtest.h>

#include <regex>

#include "core/tests/fake_stub.h"
#include "core/utf8.h"
#include "decoder/tests/process_helpers.h"
#include "tests/tools/cipher_file_builder.h"

namespace cod::decoder {
namespace {

using test_support::Scratch;
using test_support::sh_quoted;
using test_support::shell;
using test_support::WinePrefix;

void make_cipher_file(const std::filesystem::path& path) {
  fixture::write_file(path, fixture::build_cipher_file(
                                cod::test_support::fake_stub(),
                                {"A", fixture::to_bytes("pw"), fixture::Bytes(1234, 7), {}}));
}

// The first line of the text.
std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// The line without the names in it holds no Latin letter: all its words are
// Japanese, the system's text too.
void expect_wholly_japanese(std::string line, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    for (size_t at; (at = line.find(name)) != std::string::npos;) line.erase(at, name.size());
  }
  EXPECT_FALSE(std::regex_search(line, std::regex("[A-Za-z]"))) << line;
}

// The columns a terminal gives the line: two for each wide character (kanji,
// kana, full-width forms), one for any other, half-width katakana too.
size_t columns(std::string_view line) {
  size_t width = 0;
  for (size_t at = 0; at < line.size();) {
    const std::optional<char32_t> decoded = next_utf8(line, at);
    if (!decoded) ++at;  // not UTF-8: a byte, a column
    const char32_t c = decoded.value_or(U'?');
    const bool wide = (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
    width += wide ? 2 : 1;
  }
  return width;
}

// Every line of --help fits a terminal of 80 columns, with room to spare.
void expect_help_fits(const std::string& help) {
  for (size_t begin = 0, end; begin < help.size(); begin = end + 1) {
    end = std::min(help.find('\n', begin), help.size());
    const std::string_view line = std::string_view(help).substr(begin, end - begin);
    EXPECT_LE(columns(line), 78u) << line;
  }
}

// `run(args)`: the exit code, a new line, then all the program printed.
template <typename Run>
void expect_japanese(Run run) {
  const std::string help = run("--help");
  EXPECT_EQ(first_line(help), "0");
  EXPECT_NE(help.find("\n使い方: coddecode [オプション] FILE.cod...\n"), std::string::npos) << help;
  EXPECT_NE(help.find("パスワードの誤りは検出できません"), std::string::npos);
  expect_help_fits(help);
  EXPECT_EQ(run("--bogus a.cod"),
            "2\ncoddecode: --bogus というオプションはありません\n"
            "詳しくは「coddecode --help」を実行してください。\n");
  EXPECT_EQ(run("-p pw a.cod"), "0\na.cod: A.KVN を作成しました（1234 バイト）\n");
  EXPECT_EQ(
      run("-p pw a.cod"),
      "4\ncoddecode: a.cod: A.KVN が既にあります（置き換えるには --force を指定してください）\n");
  EXPECT_EQ(run("-q -f -p 'pw more' a.cod"),
            "0\ncoddecode: 警告: パスワードは最初の半角スペースより前の部分だけを使用します"
            "（暗号ファイルの DOS プログラムと同じ）\n");
  const std::string missing = run("-p pw nothere.cod");
  EXPECT_TRUE(missing.starts_with("4\ncoddecode: nothere.cod: nothere.cod を開けません: "))
      << missing;
  expect_wholly_japanese(missing.substr(2), {"coddecode", "nothere.cod"});
}

template <typename Run>
void expect_english(Run run, const std::string& not_found) {
  const std::string help = run("--help");
  EXPECT_TRUE(help.starts_with("0\nusage: coddecode [options] FILE.cod...\n")) << help;
  expect_help_fits(help);
  EXPECT_EQ(run("--bogus a.cod"),
            "2\ncoddecode: unknown option --bogus\n(coddecode --help shows the usage)\n");
  EXPECT_EQ(run("-p pw a.cod"), "0\na.cod: wrote A.KVN (1234 bytes)\n");
  EXPECT_EQ(run("-p pw a.cod"), "4\ncoddecode: a.cod: A.KVN exists (use --force to replace it)\n");
  EXPECT_EQ(run("-q -f -p 'pw more' a.cod"),
            "0\ncoddecode: warning: only the password's first word is used, as the cipher file's "
            "program does\n");
  EXPECT_EQ(run("-p pw nothere.cod"),
            "4\ncoddecode: nothere.cod: cannot open nothere.cod: " + not_found + "\n");
}

// On Linux, by the locale: LANG alone, as a user sets it.
TEST(CoddecodeLanguage, FollowsTheLocale) {
  if (shell("locale -a | grep -qix 'ja_JP.utf8'").code != 0) {
    GTEST_SKIP() << "no ja_JP.UTF-8 locale: scripts/setup makes it";
  }
  for (const std::string lang : {"ja_JP.UTF-8", "C"}) {
    Scratch s("language-" + lang);
    make_cipher_file(s / "a.cod");
    const auto run = [&](const std::string& args) {
      return shell("cd " + sh_quoted(s.dir) +
                   " && env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=" + lang + " " +
                   CODDECODE_BUILD_TREE_EXE + " " + args + " > out.txt 2>&1; echo $?; cat out.txt")
          .output;
    };
    SCOPED_TRACE(lang);
    if (lang == "C") {
      expect_english(run, "No such file or directory");
    } else {
      expect_japanese(run);
    }
  }
}

// On Windows, by the user's UI language, which Wine takes from the locale it
// runs in.
TEST(CoddecodeLanguage, FollowsTheWindowsUiLanguageUnderWine) {
  const std::string exe = CODDECODE_WINDOWS_EXE;
  if (exe.empty()) GTEST_SKIP() << "the Windows build was skipped: no mingw-w64 compiler";
  if (!test_support::wine64_installed()) GTEST_SKIP() << "wine64 is not installed";
  Scratch s("wine-language");
  const WinePrefix prefix(s, "env -u LC_ALL -u LC_MESSAGES -u LANGUAGE ");
  ASSERT_TRUE(prefix.ready());
  const std::string& env = prefix.env();
  for (const std::string lang : {"ja_JP.UTF-8", "en_US.UTF-8"}) {
    std::filesystem::create_directories(s / lang);
    make_cipher_file(s / lang / "a.cod");
    const auto run = [&](const std::string& args) {
      return shell("cd " + sh_quoted(s / lang) + " && " + env + "LANG=" + lang + " timeout 120 " +
                   test_support::kWine64 + " " + sh_quoted(exe) + " " + args +
                   " > out.txt 2>&1; echo $?; cat out.txt")
          .output;
    };
    SCOPED_TRACE(lang);
    if (lang == "en_US.UTF-8") {
      expect_english(run, "File not found");
    } else {
      expect_japanese(run);
    }
  }
}

}  // namespace
}  // namespace cod::decoder
