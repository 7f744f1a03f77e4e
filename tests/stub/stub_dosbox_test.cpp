// The real stub in a real DOS: one DOSBox session runs every case of one
// batch (DOSBox takes most of a second to start), then each test checks what
// its case left behind. The session runs as an unprivileged user so that a
// read-only cipher file is really read-only.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <random>

#include "tests/dosbox/dosbox_session.h"
#include "tests/tools/cipher_file_builder.h"
#include "tests/tools/stub_output.h"

namespace cod {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

using fixture::kStubBanner;
using fixture::kStubPrompt;
using fixture::kStubWriteError;

Bytes random_data(size_t size, uint32_t seed) {
  Bytes data(size);
  std::mt19937 rng{seed};
  for (auto& b : data) b = uint8_t(rng());
  return data;
}

std::string text(const fs::path& p) {
  const Bytes b = fixture::read_file(p);
  return std::string(b.begin(), b.end());
}

class StubInDosbox : public testing::Test {
 protected:
  static inline fs::path dir;
  static inline fs::path floppy;
  static inline Bytes data, big;
  static inline std::string error;

  static void make(const std::string& exe, const std::string& name, const Bytes& payload) {
    const Bytes stub = fixture::read_file(COD_STUB_EXE);
    fixture::write_file(
        dir / exe, fixture::build_cipher_file(stub, {name, fixture::to_bytes("SECRET9"), payload}));
  }

  static void SetUpTestSuite() {
    if (!dosbox::dosbox_available()) return;
    char tmpl[] = "/tmp/codstub-dosbox-XXXXXX";
    dir = mkdtemp(tmpl);
    fs::permissions(dir, fs::perms::all);
    data = random_data(5000, 1);
    big = random_data(1600 * 1024, 2);
    make("RIGHT.EXE", "RIGHTDAT", data);
    make("WRONG.EXE", "WRONGDAT", data);
    make("PROMPT.EXE", "PROMPTDT", data);
    make("TWICE.EXE", "TWICEDAT", data);
    make("RO.EXE", "RODAT", data);
    make("BIG.EXE", "BIGDAT", big);
    make("NOENV.EXE", "NOENVDAT", data);
    // A longer data file from an earlier run, writable by the session's user.
    fixture::write_file(dir / "TWICEDAT.KVN", Bytes(20000, 0xEE));
    fs::permissions(
        dir / "TWICEDAT.KVN",
        fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    fs::permissions(dir / "RO.EXE",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    floppy = dir / "floppy.img";
    if (std::system(("mkfs.fat -C '" + floppy.string() + "' 1440 >/dev/null").c_str()) != 0) {
      error = "mkfs.fat failed";
      return;
    }
    fs::permissions(floppy, fs::perms::all);

    std::vector<std::string> batch;
    auto add = [&](const std::string& command, const std::string& rc) {
      for (auto& line : dosbox::run_recording_exit_code(command, rc)) batch.push_back(line);
    };
    add("RIGHT.EXE SECRET9 > OUTRIGHT.TXT", "RCRIGHT.TXT");
    add("WRONG.EXE SECRET8 > OUTWRONG.TXT", "RCWRONG.TXT");
    add("PROMPT.EXE > OUTPRMPT.TXT", "RCPRMPT.TXT");
    add("TWICE.EXE SECRET9 > OUTTW1.TXT", "RCTW1.TXT");
    add("TWICE.EXE SECRET9 > OUTTW2.TXT", "RCTW2.TXT");
    add("RO.EXE SECRET9 > OUTRO.TXT", "RCRO.TXT");
    batch.push_back("A:");
    add("C:\\BIG.EXE SECRET9 > C:\\OUTBIG.TXT", "C:\\RCBIG.TXT");
    batch.push_back("C:");
    // Without environment strings DOS gives the block as two NULs, then the
    // count and our path. Last, as the shell's own variables go with them.
    batch.push_back("set PATH=");
    batch.push_back("set COMSPEC=");
    add("NOENV.EXE SECRET9 > OUTNOENV.TXT", "RCNOENV.TXT");
    try {
      dosbox::run_session({.drive_c = dir, .floppy = floppy, .unprivileged = true}, batch);
    } catch (const std::exception& e) {
      error = e.what();
    }
  }

  static void TearDownTestSuite() {
    if (!dir.empty()) fs::remove_all(dir);
  }

  void SetUp() override {
    if (!dosbox::dosbox_available()) GTEST_SKIP() << "dosbox is not installed";
    ASSERT_EQ(error, "");
  }
};

TEST_F(StubInDosbox, RightPasswordWritesTheDataFile) {
  EXPECT_EQ(text(dir / "OUTRIGHT.TXT"), kStubBanner);
  EXPECT_EQ(text(dir / "RCRIGHT.TXT"), "0\r\n");
  EXPECT_EQ(fixture::read_file(dir / "RIGHTDAT.KVN"), data);
}

TEST_F(StubInDosbox, WrongPasswordWritesWrongBytesOfTheFullLength) {
  EXPECT_EQ(text(dir / "OUTWRONG.TXT"), kStubBanner);
  EXPECT_EQ(text(dir / "RCWRONG.TXT"), "0\r\n");
  const Bytes wrong = fixture::read_file(dir / "WRONGDAT.KVN");
  EXPECT_EQ(wrong.size(), data.size());
  EXPECT_NE(wrong, data);
}

TEST_F(StubInDosbox, NoPasswordPrintsThePromptAndCreatesNothing) {
  EXPECT_EQ(text(dir / "OUTPRMPT.TXT"), kStubPrompt);
  EXPECT_EQ(text(dir / "RCPRMPT.TXT"), "1\r\n");
  EXPECT_FALSE(fs::exists(dir / "PROMPTDT.KVN"));
}

TEST_F(StubInDosbox, SecondRunOverwritesTheFirstDataFile) {
  EXPECT_EQ(text(dir / "OUTTW1.TXT"), kStubBanner);
  EXPECT_EQ(text(dir / "OUTTW2.TXT"), kStubBanner);
  EXPECT_EQ(text(dir / "RCTW2.TXT"), "0\r\n");
  EXPECT_EQ(fixture::read_file(dir / "TWICEDAT.KVN"), data);
}

TEST_F(StubInDosbox, ReadOnlyCipherFileDeciphers) {
  EXPECT_EQ(text(dir / "OUTRO.TXT"), kStubBanner);
  EXPECT_EQ(text(dir / "RCRO.TXT"), "0\r\n");
  EXPECT_EQ(fixture::read_file(dir / "RODAT.KVN"), data);
}

TEST_F(StubInDosbox, EmptyEnvironmentStillGivesOurPath) {
  EXPECT_EQ(text(dir / "OUTNOENV.TXT"), kStubBanner);
  EXPECT_EQ(text(dir / "RCNOENV.TXT"), "0\r\n");
  EXPECT_EQ(fixture::read_file(dir / "NOENVDAT.KVN"), data);
}

TEST_F(StubInDosbox, FullFloppyGivesTheWriteErrorAndKeepsWhatWasWritten) {
  EXPECT_EQ(text(dir / "OUTBIG.TXT"), kStubWriteError);
  EXPECT_EQ(text(dir / "RCBIG.TXT"), "1\r\n");
  const fs::path copy = dir / "bigdat.copy";
  ASSERT_EQ(
      std::system(
          ("mcopy -n -i '" + floppy.string() + "' ::BIGDAT.KVN '" + copy.string() + "'").c_str()),
      0);
  const Bytes kept = fixture::read_file(copy);
  EXPECT_GT(kept.size(), 1000000u);
  EXPECT_LT(kept.size(), big.size());
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), big.begin()));
}

}  // namespace
}  // namespace cod
