// The Windows build of coddecode, run under Wine in a 64-bit prefix of its
// own: Japanese passwords and names, the look-alike characters, the
// targets it never replaces, a path beyond MAX_PATH, and a killed decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/tests/fake_stub.h"
#include "decoder/tests/process_helpers.h"
#include "tests/tools/cipher_file_builder.h"

namespace cod::decoder {
namespace {

using fixture::Bytes;
using test_support::Scratch;
using test_support::sh_quoted;
using test_support::shell;
using test_support::WinePrefix;
namespace fs = std::filesystem;

Bytes data_of(size_t size) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i) data[i] = uint8_t(i ^ (i >> 9));
  return data;
}

void make_cipher_file(const fs::path& path, const std::string& name, const Bytes& password,
                      const Bytes& data) {
  fixture::write_file(
      path, fixture::build_cipher_file(cod::test_support::fake_stub(), {name, password, data, {}}));
}

bool holds_temporary(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with(".coddecode-")) return true;
  }
  return false;
}

TEST(CoddecodeWindows, UnderWine) {
  const std::string exe = CODDECODE_WINDOWS_EXE;
  ASSERT_FALSE(exe.empty()) << "built only with the Windows build";
  if (!test_support::wine64_installed()) GTEST_SKIP() << "wine64 is not installed";
  Scratch s("wine");
  const WinePrefix prefix(s);
  ASSERT_TRUE(prefix.ready());
  const std::string& env = prefix.env();
  const std::string wine = env + "timeout 120 " + test_support::kWine64 + " " + sh_quoted(exe);
  // Exit code, then everything the program printed.
  const auto run = [&](const std::string& args) {
    return shell("cd " + sh_quoted(s.dir) + " && " + wine + " " + args +
                 " > out.txt 2>&1; echo $?; cat out.txt")
        .output;
  };

  // Password "鍵pw" and name "鍵" in code page 932.
  const Bytes data = data_of(70'000);
  make_cipher_file(s / "a.cod", "\x8c\xae", {0x8c, 0xae, 'p', 'w'}, data);
  EXPECT_EQ(run("-p '\xe9\x8d\xb5pw' a.cod"), "0\na.cod: wrote \xe9\x8d\xb5.KVN (70000 bytes)\n");
  EXPECT_EQ(fixture::read_file(s / "\xe9\x8d\xb5.KVN"), data);
  // The password as a line of standard input, in UTF-8, and a name of our own.
  EXPECT_EQ(shell("cd " + sh_quoted(s.dir) + " && printf '\xe9\x8d\xb5pw\\r\\n' | " + wine +
                  " -q --output piped.bin a.cod > out.txt 2>&1; echo $?")
                .output,
            "0\n");
  EXPECT_EQ(fixture::read_file(s / "piped.bin"), data);
  // A line that never ends is refused once it is longer than any password.
  EXPECT_EQ(shell("cd " + sh_quoted(s.dir) + " && " + wine +
                  " a.cod < /dev/zero > out.txt 2>&1; echo $?; head -n 1 out.txt")
                .output,
            "2\ncoddecode: the password line is longer than 4096 bytes\n");

  // Names whose characters end in the byte of a backslash, written in UTF-16.
  const Bytes pw = fixture::to_bytes("pw");
  make_cipher_file(s / "soft.cod", "\x83\x5c\x83\x74\x83\x67", pw, data_of(10));
  make_cipher_file(s / "hyoji.cod", "\x95\x5c\x8e\xa6", pw, data_of(20));
  EXPECT_EQ(run("-q -p pw soft.cod hyoji.cod"), "0\n");
  EXPECT_EQ(fixture::read_file(s / "ソフト.KVN"), data_of(10));
  EXPECT_EQ(fixture::read_file(s / "表示.KVN"), data_of(20));

  // The characters that Linux input methods type for Windows' look-alikes
  // key the bytes that the C library's code page 932 gives them.
  const Bytes alike = {0x81, 0x60, 0x81, 0x61, 0x81, 0x7C, 0x81, 0x91,
                       0x81, 0x92, 0x81, 0xCA, 0x81, 0x5C, 0x5C, 0x7E};
  make_cipher_file(s / "alike.cod", "ALIKE", alike, data_of(3000));
  EXPECT_EQ(run("-q -p '〜‖−¢£¬—¥‾' alike.cod"), "0\n");
  EXPECT_EQ(fixture::read_file(s / "ALIKE.KVN"), data_of(3000));

  // Never the input, never a device.
  const Bytes input = fixture::read_file(s / "a.cod");
  EXPECT_EQ(run("-f -p pw --output a.cod a.cod"),
            "4\ncoddecode: a.cod: a.cod is the cipher file itself\n");
  EXPECT_EQ(run("-f -p pw --output NUL a.cod"),
            "4\ncoddecode: a.cod: NUL is not a regular file, and only a regular file is "
            "replaced\n");
  EXPECT_EQ(fixture::read_file(s / "a.cod"), input);

  // One separator style in the paths it prints: the folder's own.
  fs::create_directories(s / "sep" / "sub");
  EXPECT_EQ(run("-p pw -o sep soft.cod"), "0\nsoft.cod: wrote sep\\ソフト.KVN (10 bytes)\n");
  EXPECT_EQ(run("-p pw -o 'sep\\sub' soft.cod"),
            "0\nsoft.cod: wrote sep\\sub\\ソフト.KVN (10 bytes)\n");
  EXPECT_EQ(run("-p pw -o sep/sub -f soft.cod"),
            "0\nsoft.cod: wrote sep/sub/ソフト.KVN (10 bytes)\n");

  // A folder path of more than 300 characters.
  std::string deep = "deep";
  while (deep.size() < 300) deep += "/" + std::string(60, 'd');
  fs::create_directories(s / deep);
  EXPECT_EQ(run("-q -p pw soft.cod -o " + deep), "0\n");
  EXPECT_EQ(fixture::read_file(s / deep / "ソフト.KVN"), data_of(10));

  // -o makes its folder and those above it: relative, deeper than 300
  // characters, and from a drive's root (the walk up stops at "Z:\").
  EXPECT_EQ(run("-p pw -o 'made\\a\\b' soft.cod"),
            "0\nsoft.cod: wrote made\\a\\b\\ソフト.KVN (10 bytes)\n");
  EXPECT_EQ(run("-q -p pw soft.cod -o " + deep + "/made/new"), "0\n");
  EXPECT_EQ(fixture::read_file(s / deep / "made" / "new" / "ソフト.KVN"), data_of(10));
  std::string drive_path = "Z:" + (s / "drive" / "new").string();
  std::replace(drive_path.begin(), drive_path.end(), '/', '\\');
  EXPECT_EQ(run("-q -p pw -o " + sh_quoted(drive_path) + " soft.cod"), "0\n");
  EXPECT_EQ(fixture::read_file(s / "drive" / "new" / "ソフト.KVN"), data_of(10));

  // Killed in the middle: the system deletes the file marked for deletion.
  make_cipher_file(s / "big.cod", "BIG", pw, data_of(256 << 20));
  fs::create_directory(s / "killed");
  shell("cd " + sh_quoted(s.dir) + " && (" + wine +
        " -q -p pw -o killed big.cod >/dev/null 2>&1 &)");
  bool seen = false;
  // Up to a minute: a loaded machine starts Wine slowly.
  for (int i = 0; i < 12000 && !seen; ++i) {
    seen = holds_temporary(s / "killed");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  shell(env + "wineserver -k; " + env + "wineserver -w");
  EXPECT_TRUE(seen) << "the decode ended before it could be killed";
  EXPECT_TRUE(fs::is_empty(s / "killed"));
}

// The thread team's hand-offs, then whole decodes at the default threads: the
// team once slept with std::atomic::wait, whose mingw-w64 form can lose a
// wake-up, and hung for ever within its first rounds. Every run has a time
// limit that fails it, and the team's cases have their own watchdog.
TEST(CoddecodeWindows, ThreadTeamNeverHangsUnderWine) {
  const std::string exe = CODDECODE_WINDOWS_EXE;
  const std::string stress = TEAM_STRESS_WINDOWS_EXE;
  if (exe.empty()) GTEST_SKIP() << "the Windows build was skipped: no mingw-w64 compiler";
  if (!test_support::wine64_installed()) GTEST_SKIP() << "wine64 is not installed";
  Scratch s("wine-team");
  const WinePrefix prefix(s);
  ASSERT_TRUE(prefix.ready());
  const std::string& env = prefix.env();
  const auto in_dir = "cd " + sh_quoted(s.dir) + " && ";

  const auto cases = shell(in_dir + env + "timeout 250 " + test_support::kWine64 + " " +
                           sh_quoted(stress) + " > team.txt 2>&1; echo $?; cat team.txt");
  EXPECT_TRUE(cases.output.starts_with("0\n")) << "124 is a hang:\n" << cases.output;
  shell(env + "wineserver -k; " + env + "wineserver -w");

  const Bytes pw = fixture::to_bytes("pw");
  const Bytes data = data_of(256 << 20);
  make_cipher_file(s / "large.cod", "LARGE", pw, data);
  for (int run = 0; run < 3; ++run) {
    const auto decode =
        shell(in_dir + env + "timeout 90 " + test_support::kWine64 + " " + sh_quoted(exe) +
              " -q -f -p pw large.cod > out.txt 2>&1; echo $?; cat out.txt");
    shell(env + "wineserver -k; " + env + "wineserver -w");
    ASSERT_EQ(decode.output, "0\n") << "run " << run << " (124 is a hang)";
  }
  EXPECT_TRUE(fixture::read_file(s / "LARGE.KVN") == data);
}

}  // namespace
}  // namespace cod::decoder
