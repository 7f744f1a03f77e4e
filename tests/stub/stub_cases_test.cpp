// One table of stub runs, each checked twice: the real MZ in the emulator and
// the run logic on the host over the same fake DOS. Every case checks what is
// printed, the exit code, the data file's name and bytes, what else stays on
// the disk, and (emulator) the memory rule.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "format/cod_transforms.h"
#include "format/data_block.h"
#include "tests/harness/dos_emulator.h"
#include "tests/harness/host_stub.h"
#include "tests/tools/cipher_file_builder.h"
#include "tests/tools/stub_output.h"

namespace cod {
namespace {

using fixture::Bytes;
using harness::DosDisk;
using harness::Faults;
using harness::ProgramRun;
using harness::RunResult;

using fixture::kStubBanner;
using fixture::kStubOpenError;
using fixture::kStubPrompt;
using fixture::kStubReadError;
using fixture::kStubWriteError;

const Bytes& stub() {
  static const Bytes bytes = fixture::read_file(COD_STUB_EXE);
  return bytes;
}

Bytes sample_data(size_t size) {
  Bytes data(size);
  std::mt19937 rng{uint32_t(size)};
  for (auto& b : data) b = uint8_t(rng());
  const char head[] = "@db_typ";
  for (size_t i = 0; i < std::min<size_t>(7, size); ++i) data[i] = uint8_t(head[i]);
  return data;
}

enum class DataFile {
  kNone,     // no data file at all
  kPrefix,   // the first `kept` bytes of the data
  kWhole,    // the data as built
  kDecoded,  // what the password in the tail makes of it (a wrong password)
};

struct StubCase {
  const char* name;
  std::string tail = " SECRET9";
  std::string base_name = "SAMPLE";
  size_t size = 3000;  // bytes of the data file built into the cipher file
  Faults faults;
  std::optional<uint16_t> payload_offset;
  bool closing_cr = true;
  std::string path = "C:\\CIPHER.EXE";  // the stub's own path behind the environment
  std::vector<std::string> environment = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"};
  bool read_only = false;     // the cipher file has the read-only attribute
  bool earlier_data = false;  // a data file from an earlier run is there
  std::string message = kStubBanner;
  int exit_code = 0;
  DataFile data = DataFile::kWhole;
  size_t kept = 0;
  std::string password = "SECRET9";  // what the cipher file was built with
  size_t opens = 1;                  // opens of the own file the run attempts
  // Image bytes changed after the file is built, by image offset.
  std::vector<std::pair<uint16_t, uint8_t>> image_patch;
  std::string data_name;  // when not the base name and ".KVN"
};

void PrintTo(const StubCase& c, std::ostream* os) {
  *os << c.name;
}

Faults fail(int Faults::*which, int n) {
  Faults f;
  f.*which = n;
  return f;
}

const std::string k127 = std::string(127, 'Q');

// A stored name that would put the data file outside the current directory:
// refused before anything is created or opened.
StubCase refused_name(const char* name, std::string base_name) {
  return {.name = name,
          .base_name = std::move(base_name),
          .message = kStubOpenError,
          .exit_code = 1,
          .data = DataFile::kNone,
          .opens = 0};
}

const StubCase kCases[] = {
    {.name = "right_password"},
    {.name = "wrong_second_byte", .tail = " SXCRET9", .data = DataFile::kDecoded},
    {.name = "wrong_other_byte", .tail = " SECRET8", .data = DataFile::kDecoded},
    {.name = "several_words", .tail = "  SECRET9 and more words\t"},
    {.name = "empty_tail",
     .tail = "",
     .message = kStubPrompt,
     .exit_code = 1,
     .data = DataFile::kNone,
     .opens = 0},
    {.name = "leading_tab",
     .tail = "\tSECRET9",
     .message = kStubPrompt,
     .exit_code = 1,
     .data = DataFile::kNone,
     .opens = 0},
    {.name = "one_byte_password",
     .tail = " S",
     .message = kStubPrompt,
     .exit_code = 1,
     .data = DataFile::kNone,
     .opens = 0},
    {.name = "two_byte_password", .tail = " S\xE9", .password = "S\xE9"},
    {.name = "cp932_password", .tail = " \x88\xC3\x8D\x86", .password = "\x88\xC3\x8D\x86"},
    {.name = "payload_empty", .size = 0},
    {.name = "payload_plain_head_only", .size = 7},
    {.name = "payload_one_body_byte", .size = 8},
    {.name = "payload_shorter_than_head", .size = 3},
    {.name = "body_exact_blocks", .size = 7 + 2048},
    {.name = "eight_byte_name", .base_name = "ABCDEFGH"},
    {.name = "cp932_name", .base_name = "\x88\xC3\x8D\x86"},
    {.name = "payload_offset_beyond_end", .payload_offset = 0xF000, .data = DataFile::kPrefix},
    {.name = "create_fails",
     .faults = fail(&Faults::fail_create, 1),
     .message = kStubOpenError,
     .exit_code = 1,
     .data = DataFile::kNone},
    {.name = "open_fails",
     .faults = fail(&Faults::fail_open, 1),
     .message = kStubOpenError,
     .exit_code = 1,
     .data = DataFile::kNone},
    {.name = "open_fails_keeps_earlier_data",
     .faults = fail(&Faults::fail_open, 1),
     .earlier_data = true,
     .message = kStubOpenError,
     .exit_code = 1,
     .data = DataFile::kPrefix,
     .kept = 100},
    {.name = "seek_fails",
     .faults = fail(&Faults::fail_seek, 1),
     .message = kStubReadError,
     .exit_code = 1,
     .data = DataFile::kPrefix},
    {.name = "head_read_fails",
     .faults = fail(&Faults::fail_read, 1),
     .message = kStubReadError,
     .exit_code = 1,
     .data = DataFile::kPrefix},
    {.name = "first_block_read_fails",
     .faults = fail(&Faults::fail_read, 2),
     .message = kStubReadError,
     .exit_code = 1,
     .data = DataFile::kPrefix,
     .kept = 7},
    {.name = "later_block_read_fails",
     .faults = fail(&Faults::fail_read, 4),
     .message = kStubReadError,
     .exit_code = 1,
     .data = DataFile::kPrefix,
     .kept = 7 + 2048},
    {.name = "short_write",
     .faults = fail(&Faults::short_write, 2),
     .message = kStubWriteError,
     .exit_code = 1,
     .data = DataFile::kPrefix,
     .kept = 7 + 1023},
    {.name = "failed_write",
     .faults = fail(&Faults::fail_write, 3),
     .message = kStubWriteError,
     .exit_code = 1,
     .data = DataFile::kPrefix,
     .kept = 7 + 1024},
    refused_name("name_with_backslash", "..\\EVIL"),
    refused_name("name_with_backslash_inside", "A\\B"),
    refused_name("name_with_backslash_last", "X\\.."),
    refused_name("name_with_slash", "A/EVIL"),
    refused_name("name_with_drive", "C:X"),
    // Code page 932: the second byte of a double-byte character may be 0x5C,
    // and is then part of the character ("ソフト", "表示"; the lead bytes at
    // the ends of both ranges). DOSBox cannot create such names, so only the
    // emulator and the host see them.
    {.name = "cp932_name_with_5c_trail", .base_name = "\x83\x5C\x83\x74\x83\x67"},
    {.name = "cp932_name_with_5c_trail_short", .base_name = "\x95\x5C\x8E\xA6"},
    {.name = "cp932_lowest_lead_bytes", .base_name = "\x81\x5C\x9F\x5C"},
    {.name = "cp932_highest_lead_bytes", .base_name = "\xE0\x5C\xFC\x5C"},
    // Bytes just outside the lead ranges stand alone: a 0x5C after them is a
    // separator.
    refused_name("backslash_after_0x80", "\x80\\X"),
    refused_name("backslash_after_0xA0", "\xA0\\X"),
    refused_name("backslash_after_half_width_katakana", "\xDF\\X"),
    refused_name("backslash_after_0xFD", "\xFD\\X"),
    // A lead byte as the last byte before the NUL: the NUL still ends the
    // name, so the separator behind it (here at the start of the prompt
    // field) is not part of the name.
    {.name = "cp932_lead_byte_before_the_nul",
     .base_name = "A",
     .image_patch = {{0x0F, 0x81}, {0x11, '\\'}},
     .data_name = "A.KV\x81"},
    {.name = "own_path_longer_than_its_buffer",
     .path = "C:\\" + std::string(140, 'D') + "\\CIPHER.EXE",
     .message = kStubOpenError,
     .exit_code = 1,
     .data = DataFile::kNone,
     .opens = 0},
    {.name = "empty_environment", .environment = {}},
    // An empty environment as DOSBox gives it: two NULs, then the count.
    {.name = "empty_environment_with_two_nuls", .environment = {""}},
    {.name = "one_letter_environment_string", .environment = {"A", "B=", "=C"}},
    {.name = "read_only_cipher_file", .read_only = true},
    {.name = "tail_of_127_bytes_without_cr", .tail = k127, .closing_cr = false, .password = k127},
};

// The data file name DOS shows for the name field unscrambled with `key`.
std::string expected_name(const Bytes& file, uint8_t key) {
  StubDataBlock block;
  std::memcpy(&block, &file[0x20 + kDataBlockOffset], sizeof block);
  unscramble_name(block.name, key);
  return harness::DosServices::disk_name(reinterpret_cast<const char*>(block.name));
}

Bytes decode_with(const Bytes& file, const Bytes& password, size_t payload_at) {
  Bytes payload(file.begin() + long(payload_at), file.end());
  if (payload.size() > kPlainHeadSize) {
    PayloadCipher<uint16_t> c;
    c.begin(password.data(), uint16_t(password.size()));
    c.decipher(password.data(), uint16_t(password.size()), &payload[7], &payload[7],
               payload.size() - 7);
  }
  return payload;
}

Bytes first_word(const std::string& tail) {
  size_t at = tail.find_first_not_of(' ');
  if (at == std::string::npos) return {};
  Bytes word;
  for (; at < tail.size() && uint8_t(tail[at]) > 0x20; ++at) word.push_back(uint8_t(tail[at]));
  return word;
}

using Runner = std::function<RunResult(const ProgramRun&, DosDisk&, const Faults&)>;

struct Named {
  const char* name;
  Runner run;
};
void PrintTo(const Named& n, std::ostream* os) {
  *os << n.name;
}
const Named kRunners[] = {{"emulator", harness::run_program}, {"host", harness::run_stub_on_host}};

class StubRun : public testing::TestWithParam<std::tuple<StubCase, Named>> {};

TEST_P(StubRun, ProducesTheExpectedOutcome) {
  const auto& [c, runner] = GetParam();
  const Bytes data = sample_data(c.size);
  Bytes file = fixture::build_cipher_file(
      stub(), {c.base_name, fixture::to_bytes(c.password), data, c.payload_offset});
  for (const auto& [offset, value] : c.image_patch) file[0x20 + offset] = value;

  DosDisk disk;
  disk.files["CIPHER.EXE"] = file;
  if (c.read_only) disk.read_only.insert("CIPHER.EXE");
  const Bytes earlier(100, 0xEE);
  const std::string good_name = c.data_name.empty() ? c.base_name + ".KVN" : c.data_name;
  if (c.earlier_data) disk.files[good_name] = earlier;

  ProgramRun run;
  run.program = file;
  run.tail = fixture::to_bytes(c.tail);
  run.closing_cr = c.closing_cr;
  run.path = c.path;
  run.environment = c.environment;
  const RunResult r = runner.run(run, disk, c.faults);

  EXPECT_EQ(std::string(r.output.begin(), r.output.end()), c.message);
  EXPECT_EQ(r.exit_code, c.exit_code);
  EXPECT_TRUE(r.violations.empty()) << testing::PrintToString(r.violations);

  const Bytes typed = first_word(c.tail);
  std::map<std::string, Bytes> expected_files = {{"CIPHER.EXE", file}};
  switch (c.data) {
    case DataFile::kNone:
      break;
    case DataFile::kPrefix:
      expected_files[good_name] =
          c.earlier_data ? earlier : Bytes(data.begin(), data.begin() + long(c.kept));
      break;
    case DataFile::kWhole:
      expected_files[good_name] = data;
      break;
    case DataFile::kDecoded:
      expected_files[expected_name(file, typed[1])] = decode_with(file, typed, stub().size());
      break;
  }
  EXPECT_EQ(disk.files, expected_files);
  if (c.data == DataFile::kDecoded) {
    EXPECT_NE(disk.files.begin()->second, data);
  }
  // The own file is opened once at most, for reading, and never before the
  // password and the name have passed their checks.
  EXPECT_EQ(r.open_modes.size(), c.opens);
  for (uint8_t mode : r.open_modes) EXPECT_EQ(mode, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StubRun,
                         testing::Combine(testing::ValuesIn(kCases), testing::ValuesIn(kRunners)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace cod
