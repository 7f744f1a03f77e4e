// The Windows build of coddecode, run under Wine in a 64-bit prefix made
// for this run, on one cipher file with a Japanese password and name.
#include <gtest/gtest.h>

#include "cipher_file_builder.h"
#include "fake_stub.h"
#include "process_helpers.h"

namespace cod::decoder {
namespace {

using fixture::Bytes;
using testing::Scratch;
using testing::sh_quoted;
using testing::shell;

TEST(CoddecodeWindows, WritesTheDataFileUnderWine) {
  const std::string exe = CODDECODE_WINDOWS_EXE;
  if (exe.empty()) GTEST_SKIP() << "the Windows build was skipped: no mingw-w64 compiler";
  if (shell("command -v wine").code != 0) GTEST_SKIP() << "wine is not installed";
  Scratch s("wine");
  Bytes data(70'000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i ^ (i >> 9));
  // Password "鍵pw" and name "鍵" in code page 932.
  const Bytes password = {0x8c, 0xae, 'p', 'w'};
  fixture::write_file(s / "a.cod", fixture::build_cipher_file(testing::fake_stub(),
                                                              {"\x8c\xae", password, data, {}}));
  const std::string env = "WINEPREFIX=" + sh_quoted(s / "prefix") +
                          " WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' "
                          "HOME=" +
                          sh_quoted(s.dir) + " ";
  ASSERT_EQ(shell(env + "timeout 200 wineboot -i >/dev/null 2>&1").code, 0);
  const std::string wine = env + "timeout 120 wine " + sh_quoted(exe);
  const auto r = shell("cd " + sh_quoted(s.dir) + " && " + wine +
                       " -p '\xe9\x8d\xb5pw' a.cod > out.txt 2>&1; echo $?; cat out.txt");
  // The password as a line of standard input, in UTF-8, and a name of our own.
  const auto piped = shell("cd " + sh_quoted(s.dir) + " && printf '\xe9\x8d\xb5pw\\r\\n' | " +
                           wine + " -q --output piped.bin a.cod > out.txt 2>&1; echo $?");
  shell(env + "wineserver -k");
  EXPECT_EQ(r.output, "0\na.cod: wrote \xe9\x8d\xb5.KVN (70000 bytes)\n");
  EXPECT_EQ(fixture::read_file(s / "\xe9\x8d\xb5.KVN"), data);
  EXPECT_EQ(piped.output, "0\n");
  EXPECT_EQ(fixture::read_file(s / "piped.bin"), data);
}

}  // namespace
}  // namespace cod::decoder
