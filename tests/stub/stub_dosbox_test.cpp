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

// What a case leaves behind, besides its output and exit code.
enum class Left {
  kDataFile,         // the data file, right
  kWrongBytes,       // a data file of the right length and the wrong bytes
  kNothing,          // no data file
  kPartOnTheFloppy,  // the start of the data file, on the full floppy
};

// Where and how a case runs.
enum class Setting {
  kPlain,
  kEarlierLongerDataFile,  // a longer data file of an earlier run is there
  kReadOnlyCipherFile,
  kOnAFullFloppy,  // current drive A:, a floppy too small for the data
  kNoEnvironment,  // no environment strings; last, as it clears them
};

struct DosCase {
  const char* test;      // the test's name
  const char* exe;       // the cipher file, 7 characters at most: O<exe><run>.TXT
  const char* stored;    // the data file's name that it carries
  const char* password;  // on its command line; empty: none
  int runs;
  Setting setting;
  const std::string* output;  // what each run prints
  const char* code;           // each run's exit code
  Left left;
};

const DosCase kCases[] = {
    {"RightPasswordWritesTheDataFile", "RIGHT", "RIGHTDAT", "SECRET9", 1, Setting::kPlain,
     &kStubBanner, "0", Left::kDataFile},
    {"WrongPasswordWritesWrongBytesOfTheFullLength", "WRONG", "WRONGDAT", "SECRET8", 1,
     Setting::kPlain, &kStubBanner, "0", Left::kWrongBytes},
    {"NoPasswordPrintsThePromptAndCreatesNothing", "PROMPT", "PROMPTDT", "", 1, Setting::kPlain,
     &kStubPrompt, "1", Left::kNothing},
    {"SecondRunOverwritesTheFirstDataFile", "TWICE", "TWICEDAT", "SECRET9", 2,
     Setting::kEarlierLongerDataFile, &kStubBanner, "0", Left::kDataFile},
    {"ReadOnlyCipherFileDeciphers", "RO", "RODAT", "SECRET9", 1, Setting::kReadOnlyCipherFile,
     &kStubBanner, "0", Left::kDataFile},
    {"FullFloppyGivesTheWriteErrorAndKeepsWhatWasWritten", "BIG", "BIGDAT", "SECRET9", 1,
     Setting::kOnAFullFloppy, &kStubWriteError, "1", Left::kPartOnTheFloppy},
    {"EmptyEnvironmentStillGivesOurPath", "NOENV", "NOENVDAT", "SECRET9", 1,
     Setting::kNoEnvironment, &kStubBanner, "0", Left::kDataFile},
};

std::string output_file(const DosCase& c, int run) {
  return std::string("O") + c.exe + std::to_string(run) + ".TXT";
}
std::string code_file(const DosCase& c, int run) {
  return std::string("R") + c.exe + std::to_string(run) + ".TXT";
}

class StubInDosbox : public testing::TestWithParam<DosCase> {
 protected:
  static inline fs::path dir;
  static inline fs::path floppy;
  static inline Bytes data, big;
  static inline std::string error;

  static const Bytes& payload_of(const DosCase& c) {
    return c.setting == Setting::kOnAFullFloppy ? big : data;
  }

  static void SetUpTestSuite() {
    if (!dosbox::dosbox_available()) return;
    char tmpl[] = "/tmp/codstub-dosbox-XXXXXX";
    dir = mkdtemp(tmpl);
    fs::permissions(dir, fs::perms::all);
    data = random_data(5000, 1);
    big = random_data(1600 * 1024, 2);
    floppy = dir / "floppy.img";
    if (std::system(("mkfs.fat -C '" + floppy.string() + "' 1440 >/dev/null").c_str()) != 0) {
      error = "mkfs.fat failed";
      return;
    }
    fs::permissions(floppy, fs::perms::all);

    const Bytes stub = fixture::read_file(COD_STUB_EXE);
    std::vector<std::string> batch;
    for (const DosCase& c : kCases) {
      const std::string exe = std::string(c.exe) + ".EXE";
      fixture::write_file(dir / exe,
                          fixture::build_cipher_file(
                              stub, {c.stored, fixture::to_bytes("SECRET9"), payload_of(c)}));
      std::string command = exe, on_c = "";
      switch (c.setting) {
        case Setting::kPlain:
          break;
        case Setting::kEarlierLongerDataFile: {
          // Writable by the session's user.
          const fs::path earlier = dir / (std::string(c.stored) + ".KVN");
          fixture::write_file(earlier, Bytes(20000, 0xEE));
          fs::permissions(earlier,
                          fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec |
                                             fs::perms::others_exec));
          break;
        }
        case Setting::kReadOnlyCipherFile:
          fs::permissions(dir / exe,
                          fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
          break;
        case Setting::kOnAFullFloppy:
          batch.push_back("A:");
          command = "C:\\" + exe;
          on_c = "C:\\";
          break;
        case Setting::kNoEnvironment:
          // Without environment strings DOS gives the block as two NULs,
          // then the count and our path.
          batch.push_back("set PATH=");
          batch.push_back("set COMSPEC=");
          break;
      }
      if (*c.password) command += std::string(" ") + c.password;
      for (int run = 1; run <= c.runs; ++run) {
        for (auto& line : dosbox::run_recording_exit_code(
                 command + " > " + on_c + output_file(c, run), on_c + code_file(c, run))) {
          batch.push_back(line);
        }
      }
      if (c.setting == Setting::kOnAFullFloppy) batch.push_back("C:");
    }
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

TEST_P(StubInDosbox, Runs) {
  const DosCase& c = GetParam();
  for (int run = 1; run <= c.runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    EXPECT_EQ(text(dir / output_file(c, run)), *c.output);
    EXPECT_EQ(text(dir / code_file(c, run)), std::string(c.code) + "\r\n");
  }
  const fs::path data_file = dir / (std::string(c.stored) + ".KVN");
  switch (c.left) {
    case Left::kDataFile:
      EXPECT_EQ(fixture::read_file(data_file), payload_of(c));
      break;
    case Left::kWrongBytes: {
      const Bytes wrong = fixture::read_file(data_file);
      EXPECT_EQ(wrong.size(), payload_of(c).size());
      EXPECT_NE(wrong, payload_of(c));
      break;
    }
    case Left::kNothing:
      EXPECT_FALSE(fs::exists(data_file));
      break;
    case Left::kPartOnTheFloppy: {
      const fs::path copy = dir / "floppy.copy";
      ASSERT_EQ(std::system(("mcopy -n -i '" + floppy.string() + "' ::" + c.stored + ".KVN '" +
                             copy.string() + "'")
                                .c_str()),
                0);
      const Bytes kept = fixture::read_file(copy);
      EXPECT_GT(kept.size(), 1000000u);
      EXPECT_LT(kept.size(), payload_of(c).size());
      EXPECT_TRUE(std::equal(kept.begin(), kept.end(), payload_of(c).begin()));
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StubInDosbox, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DosCase>& info) {
                           return std::string(info.param.test);
                         });

}  // namespace
}  // namespace cod
