// coddecode against the real stub: random cipher files (names, payload
// lengths, passwords with code page 932 characters) deciphered by the stub
// in the DOS emulator and by the decoder must give the same data file name
// and the same bytes; a few of them also through DOSBox in one session.
#include <gtest/gtest.h>

#include <random>

#include "core/data_file_name.h"
#include "core/platform/platform.h"
#include "core/tests/memory_disk.h"
#include "decoder/decoder_app.h"
#include "decoder/exit_codes.h"
#include "decoder/tests/captured_console.h"
#include "tests/dosbox/dosbox_session.h"
#include "tests/harness/dos_emulator.h"
#include "tests/tools/cipher_file_builder.h"
#include "tests/tools/stub_output.h"

namespace cod::decoder {
namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

const Bytes& stub() {
  static const Bytes bytes = fixture::read_file(COD_STUB_EXE);
  return bytes;
}

TextEncoding& encoding() {
  static const std::unique_ptr<TextEncoding> e = make_platform_encoding();
  return *e;
}

struct Case {
  std::string name;   // code page 932, as stored
  Bytes password;     // code page 932: what the stub gets
  std::string typed;  // the same in UTF-8: what the decoder gets
  std::string extra;  // further words on the command line
  Bytes data;
  Bytes file;
};

class CaseMaker {
 public:
  explicit CaseMaker(uint32_t seed) : rng_(seed) {}

  // `dos_shell_safe`: no characters that DOSBox's shell edits or that its
  // host folder would store under another name.
  Case make(bool dos_shell_safe = false) {
    for (;;) {
      Case c;
      c.name = dos_shell_safe ? ascii_name() : name();
      // A name of unassigned code points could be written by DOS but has no
      // name on the host: the decoder refuses it, which says nothing here.
      const Bytes name_bytes(c.name.begin(), c.name.end());
      if (!encoding().cp932_to_utf8(name_bytes)) continue;
      c.password = password(dos_shell_safe);
      const std::optional<std::string> typed = encoding().cp932_to_utf8(c.password);
      // Only passwords that a user can type: some code page 932 characters
      // share one Unicode character, and only one of them comes back.
      if (!typed || encoding().utf8_to_cp932(*typed) != c.password) continue;
      c.typed = *typed;
      if (pick(4) == 0) c.extra = " more words";
      c.data = data();
      try {
        c.file = fixture::build_cipher_file(stub(), {c.name, c.password, c.data, {}});
      } catch (const std::invalid_argument&) {
        continue;  // the name cannot be stored under this password
      }
      return c;
    }
  }

 private:
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  uint8_t in(int low, int high) { return uint8_t(low + pick(size_t(high - low + 1))); }

  // One code page 932 character: ASCII, half-width katakana, or a double-
  // byte character. Trail bytes below 0x80 are left out of names: DOSBox
  // (and the emulator's DOS after it) upper-cases and checks them as if they
  // were characters of their own, where DOS with code page 932 does not.
  void character(std::string& out, bool for_name) {
    switch (pick(4)) {
      case 0:
        out += char(in(0xA1, 0xDF));
        break;
      case 1:
        out += char(pick(2) ? in(0x81, 0x9F) : in(0xE0, 0xEA));
        out += char(for_name ? in(0x80, 0xFC) : pick(2) ? in(0x40, 0x7E) : in(0x80, 0xFC));
        break;
      default:
        static const std::string ascii =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789$_-!~#@&'(){}^%";
        static const std::string refused = "*?+,;=[]|<>\"\\/:";
        out +=
            for_name && pick(20) == 0 ? refused[pick(refused.size())] : ascii[pick(ascii.size())];
    }
  }

  std::string name() {
    std::string n;
    const size_t length = 1 + pick(8);
    while (n.size() < length) character(n, true);
    if (n.size() > 8) n.resize(n.size() - 2);  // a double-byte character did not fit
    return n;
  }

  std::string ascii_name() {
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::string n;
    for (size_t length = 1 + pick(8); n.size() < length;) n += chars[pick(chars.size())];
    return n;
  }

  Bytes password(bool dos_shell_safe) {
    std::string p;
    const size_t length = pick(8) == 0 ? 40 + pick(60) : 2 + pick(12);
    while (p.size() < length) {
      character(p, false);
      if (dos_shell_safe && std::string("%<>|\"").find(p.back()) != std::string::npos) p.pop_back();
    }
    return Bytes(p.begin(), p.end());
  }

  Bytes data() {
    size_t size;
    switch (pick(4)) {
      case 0:
        size = pick(9);
        break;  // 0 to 8
      case 1:
        size = 7 + 1024 * (1 + pick(4));
        break;  // whole blocks after the head
      case 2:
        size = pick(300 * 1024);
        break;  // up to a few hundred KiB
      default:
        size = pick(8 * 1024);
    }
    Bytes d(size);
    for (auto& b : d) b = uint8_t(rng_());
    return d;
  }

  std::mt19937 rng_;
};

// What the decoder makes of a case: exit code, and the data file's name in
// code page 932 with its bytes when one was written.
struct Decoded {
  int code;
  std::string name;
  Bytes bytes;
  std::string messages;
};

Decoded decode(const Case& c) {
  cod::test_support::MemoryDisk disk;
  disk.files["in.cod"] = c.file;
  test_support::CapturedConsole console;
  PlatformParts platform{
      .disk = disk, .encoding = encoding(), .console = console, .usable_cores = 1};
  const std::vector<std::string> args = {"-q", "-p", c.typed + c.extra, "in.cod"};
  Decoded d{run_decoder(args, platform), {}, {}, console.err_text};
  for (const auto& [path, bytes] : disk.files) {
    if (path == "in.cod") continue;
    const std::optional<std::vector<uint8_t>> name = encoding().utf8_to_cp932(path);
    d.name = name ? std::string(name->begin(), name->end()) : "?" + path;
    d.bytes = bytes;
  }
  return d;
}

std::string description(const Case& c) {
  NameField stored;
  stored.fill(' ');
  std::copy(c.name.begin(), c.name.end(), stored.begin());
  return "name " + describe_name_field(stored, encoding()) + ", " + std::to_string(c.data.size()) +
         " bytes";
}

// Runs the stub in the emulator on the case and compares: the same data file,
// or, when the stub refused the name, a refusal that writes nothing.
void compare_with_stub(const Case& c, bool& refused) {
  harness::DosDisk disk;
  disk.files["CIPHER.EXE"] = c.file;
  harness::ProgramRun run;
  run.program = c.file;
  run.tail = fixture::to_bytes(" ");
  run.tail.insert(run.tail.end(), c.password.begin(), c.password.end());
  run.tail.insert(run.tail.end(), c.extra.begin(), c.extra.end());
  const harness::RunResult stub_run = harness::run_program(run, disk);
  ASSERT_TRUE(stub_run.violations.empty()) << stub_run.violations.front();
  const std::string said(stub_run.output.begin(), stub_run.output.end());
  disk.files.erase("CIPHER.EXE");

  const Decoded decoded = decode(c);
  refused = said != fixture::kStubBanner;
  if (!refused) {
    ASSERT_EQ(disk.files.size(), 1u);
    EXPECT_EQ(decoded.code, kExitSuccess) << decoded.messages;
    EXPECT_EQ(decoded.name, disk.files.begin()->first);
    EXPECT_TRUE(decoded.bytes == disk.files.begin()->second);
  } else {
    EXPECT_EQ(said, fixture::kStubOpenError);
    EXPECT_EQ(decoded.code, kExitIoError);
    EXPECT_NE(decoded.messages.find("refused the data file name"), std::string::npos)
        << decoded.messages;
    EXPECT_TRUE(decoded.name.empty());
  }
}

TEST(DecoderAgainstStub, RandomCipherFilesInTheEmulator) {
  CaseMaker maker(20261220);
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    const Case c = maker.make();
    SCOPED_TRACE("case " + std::to_string(i) + ": " + description(c));
    bool was_refused = false;
    compare_with_stub(c, was_refused);
    refused += was_refused;
  }
  // Both outcomes must have been compared.
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, 100);
}

TEST(DecoderAgainstStub, NamesWithABackslashByteInTheEmulator) {
  struct Named {
    std::string name;  // code page 932
    bool refused;
  } names[] = {
      {"\x83\x5c\x83\x74\x83\x67", false},  // ソフト: 0x5C as a trail byte
      {"\x95\x5c\x8e\xa6", false},          // 表示
      {"..\\X", true},
      {"A\\B", true},
      {"C:X", true},
  };
  for (const Named& n : names) {
    Case c{n.name, fixture::to_bytes("Moonlit9"), "Moonlit9", "", Bytes(5000, 0x5C), {}};
    c.file = fixture::build_cipher_file(stub(), {c.name, c.password, c.data, {}});
    SCOPED_TRACE(description(c));
    bool refused = false;
    compare_with_stub(c, refused);
    EXPECT_EQ(refused, n.refused);
  }
}

TEST(DecoderAgainstStub, AFewCipherFilesInDosbox) {
  if (!dosbox::dosbox_available()) GTEST_SKIP() << "dosbox is not installed";
  char tmpl[] = "/tmp/coddecode-dosbox-XXXXXX";
  const fs::path dir = ::mkdtemp(tmpl);
  fs::permissions(dir, fs::perms::all);
  CaseMaker maker(7);
  std::vector<Case> cases;
  std::vector<std::string> batch;
  for (int i = 0; i < 6; ++i) {
    cases.push_back(maker.make(true));
    const Case& c = cases.back();
    const std::string exe = "D" + std::to_string(i) + ".EXE";
    fixture::write_file(dir / exe, c.file);
    const std::string command = exe + " " + std::string(c.password.begin(), c.password.end()) +
                                c.extra + " > OUT" + std::to_string(i) + ".TXT";
    for (auto& line : dosbox::run_recording_exit_code(command, "RC" + std::to_string(i) + ".TXT")) {
      batch.push_back(line);
    }
  }
  std::string error;
  try {
    dosbox::run_session({.drive_c = dir, .unprivileged = true}, batch);
  } catch (const std::exception& e) {
    error = e.what();
  }
  ASSERT_EQ(error, "");
  for (size_t i = 0; i < cases.size(); ++i) {
    const Decoded decoded = decode(cases[i]);
    SCOPED_TRACE(cases[i].name);
    ASSERT_EQ(decoded.code, kExitSuccess) << decoded.messages;
    EXPECT_EQ(fixture::read_file(dir / ("RC" + std::to_string(i) + ".TXT")),
              fixture::to_bytes("0\r\n"));
    ASSERT_TRUE(fs::exists(dir / decoded.name));
    EXPECT_TRUE(fixture::read_file(dir / decoded.name) == decoded.bytes);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace cod::decoder
