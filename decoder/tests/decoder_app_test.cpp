// coddecode's command line over the virtual disk: what it writes, what it
// refuses, and that nothing is left behind on a failure.
#include "decoder/decoder_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/decode_cipher_file.h"
#include "core/decode_pipeline.h"
#include "core/platform/platform.h"
#include "core/tests/fake_stub.h"
#include "core/tests/memory_disk.h"
#include "decoder/decode_file.h"
#include "decoder/exit_codes.h"
#include "decoder/tests/captured_console.h"
#include "tests/tools/cipher_file_builder.h"

namespace cod::decoder {
namespace {

using cod::test_support::MemoryDisk;
using fixture::Bytes;
using fixture::to_bytes;
using test_support::CapturedConsole;

// Fills a buffer from a linear congruential generator, so the same size and seed give the same
// bytes in every run. The arithmetic wraps modulo 2^32, and each byte comes from bits 16 to 23,
// since the low bits of such a generator repeat quickly. With seed 1 the first state is
// 1103527590, which gives 0xC6. A shorter buffer is a prefix of a longer one with the same seed.
Bytes plain_data(size_t size, uint32_t seed = 1) {
  Bytes data(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245 + 12345;
    data[i] = uint8_t(seed >> 16);
  }
  return data;
}

// The name goes in as raw code page 932 bytes and the password as the bytes that key the cipher.
// Neither is upper-cased or converted here, so a test that needs a special encoding must pass the
// encoded bytes itself. The last data.size() bytes of the result are the payload.
Bytes cipher_file(const std::string& name, const Bytes& password, const Bytes& data) {
  return fixture::build_cipher_file(cod::test_support::fake_stub(), {name, password, data, {}});
}

// One virtual machine for the command: the disk and console outlive each call, and nothing is
// reset between calls. A second call on the same object therefore finds the files the first one
// wrote, which some tests rely on; the others make a new object for each case.
struct DecoderRun {
  MemoryDisk disk;
  CapturedConsole console;
  std::unique_ptr<TextEncoding> encoding = make_platform_encoding();

  // Several cores, so that payloads of several stream blocks are deciphered
  // on shared planes unless --threads says otherwise.
  int operator()(std::vector<std::string> args) {
    PlatformParts platform{
        .disk = disk, .encoding = *encoding, .console = console, .usable_cores = 4};
    // The arguments hold no program name; the first element is already an option or a cipher file.
    return run_decoder(args, platform);
  }
  // Every file but the inputs: what the run left behind.
  std::map<std::string, Bytes> written() const {
    // The split from inputs() rests on the suffix alone, and it is case-sensitive. Anything a test
    // puts on the disk under another name, such as an old DATA.KVN, is returned as well and must
    // be in the expected map, while a file created as A.COD would show up as an output.
    std::map<std::string, Bytes> out;
    for (const auto& [path, bytes] : disk.files) {
      if (!path.ends_with(".cod")) out[path] = bytes;
    }
    return out;
  }
  // Returns a copy, so a snapshot taken before a run can be compared with the disk after it.
  std::map<std::string, Bytes> inputs() const {
    std::map<std::string, Bytes> out;
    for (const auto& [path, bytes] : disk.files) {
      if (path.ends_with(".cod")) out[path] = bytes;
    }
    return out;
  }
};

TEST(Decoder, WritesTheDataFileTheStubWould) {
  // The sizes run from an empty payload through a single byte to several stream blocks. The
  // 125-byte password is the longest one accepted; the test of refused passwords shows 126 bytes
  // failing.
  struct Case {
    std::string name;
    std::string password;
    size_t size;
  } cases[] = {
      {"DATA", "pw", 0},
      {"D", "pw", 1},
      {"data", "pass", 7},  // lower case is stored, DOS shows upper case
      {"KOLVANE1", "abc", 8},
      {"X", "secret", 1024 + 7},
      {"X", "secret", 3 * 1024 + 7},
      {"BIG", "k3y", kStreamBlockSize * 2 + 100},  // several stream blocks
      {"LONGPW", std::string(125, 'q'), 5000},
  };
  for (const Case& c : cases) {
    // The size is part of the trace because two cases share the name X.
    SCOPED_TRACE(c.name + " " + std::to_string(c.size));
    DecoderRun run;
    const Bytes data = plain_data(c.size);
    run.disk.files["in.cod"] = cipher_file(c.name, to_bytes(c.password), data);
    ASSERT_EQ(run({"-p", c.password, "in.cod"}), kExitSuccess) << run.console.err_text;
    std::string upper = c.name;
    // The cast matters because toupper is undefined for a negative char other than EOF.
    for (char& ch : upper) ch = char(std::toupper(uint8_t(ch)));
    // Comparing the whole map checks the name and the bytes, and also that no second file was
    // written.
    const std::map<std::string, Bytes> expected{{upper + ".KVN", data}};
    EXPECT_EQ(run.written(), expected);
    EXPECT_EQ(run.console.out_text,
              "in.cod: wrote " + upper + ".KVN (" + std::to_string(c.size) + " bytes)\n");
    EXPECT_EQ(run.console.err_text, "");
    // The same bytes whatever the threads.
    if (c.size > kStreamBlockSize) {
      // Both spellings of an option's value are used, --threads=3 here and --threads 1 below. The
      // explicit output names keep these runs away from the data file of the first run, which
      // would otherwise be refused as existing.
      ASSERT_EQ(run({"-p", c.password, "--threads=3", "--output", "three", "in.cod"}),
                kExitSuccess);
      ASSERT_EQ(run({"-p", c.password, "--threads", "1", "--output", "one", "in.cod"}),
                kExitSuccess);
      EXPECT_EQ(run.disk.files["three"], data);
      EXPECT_EQ(run.disk.files["one"], data);
    }
  }
}

// The password is 18 bytes as typed in UTF-8 but 12 bytes in code page 932, and the file is keyed
// with the 12. Using the typed bytes directly would give a different key, and neither the name nor
// the data would come out right.
TEST(Decoder, KeysWithTheCodePage932BytesOfAUtf8Password) {
  // "パスワード漢", typed in UTF-8.
  const std::string typed =
      "\xe3\x83\x91\xe3\x82\xb9\xe3\x83\xaf\xe3\x83\xbc\xe3\x83\x89\xe6\xbc\xa2";
  const Bytes cp932 = {0x83, 0x70, 0x83, 0x58, 0x83, 0x8f, 0x81, 0x5b, 0x83, 0x68, 0x8a, 0xbf};
  // A Japanese name too: "データ" in code page 932.
  const std::string name = "\x83\x66\x81\x5b\x83\x5e";
  DecoderRun run;
  const Bytes data = plain_data(3000);
  run.disk.files["j.cod"] = cipher_file(name, cp932, data);
  ASSERT_EQ(run({"-p", typed, "j.cod"}), kExitSuccess) << run.console.err_text;
  // The stored name is converted to UTF-8 for the disk. Its first character is 83 66, whose second
  // byte is also an ASCII f: upper-casing byte by byte would make it 83 46, another character, so
  // the upper-casing must respect double-byte characters.
  const std::map<std::string, Bytes> expected{{"\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.KVN", data}};
  EXPECT_EQ(run.written(), expected);
}

// In code page 932 the second byte of ソ (83 5c) and of 表 (95 5c) equals an ASCII backslash. A
// search for folder separators must step over whole characters, or these ordinary names would be
// refused or split.
TEST(Decoder, WritesNamesWhoseDoubleByteCharactersEndInABackslashByte) {
  struct Case {
    std::string stored;  // code page 932
    std::string written;
  } cases[] = {
      {"\x83\x5c\x83\x74\x83\x67", "ソフト.KVN"},
      {"\x95\x5c\x8e\xa6", "表示.KVN"},
  };
  for (const Case& c : cases) {
    DecoderRun run;
    const Bytes data = plain_data(2000);
    run.disk.files["j.cod"] = cipher_file(c.stored, to_bytes("pw"), data);
    ASSERT_EQ(run({"-p", "pw", "j.cod"}), kExitSuccess) << run.console.err_text;
    const std::map<std::string, Bytes> expected{{c.written, data}};
    EXPECT_EQ(run.written(), expected);
    EXPECT_EQ(run.console.out_text, "j.cod: wrote " + c.written + " (2000 bytes)\n");
  }
  DecoderRun refused;
  // The counterpart: the bytes 95 5c 5c are 表 followed by a real backslash, and that one must
  // still be refused.
  refused.disk.files["j.cod"] = cipher_file("\x95\x5c\\", to_bytes("pw"), plain_data(10));
  EXPECT_EQ(refused({"-p", "pw", "j.cod"}), kExitIoError);
  EXPECT_EQ(refused.console.err_text,
            "coddecode: j.cod: refused the data file name \"表\\\": it would name a folder or a "
            "drive (the password may be wrong; if it is right, use --output to name the file)\n");
}

TEST(Decoder, WritesToStandardOutputWithoutAFileAndNeverIntoTheInput) {
  const Bytes data = plain_data(3000);
  DecoderRun run;
  run.disk.files["a.cod"] = cipher_file("DATA", to_bytes("pw"), data);
  EXPECT_EQ(run({"-p", "pw", "--output", "-", "a.cod"}), kExitSuccess) << run.console.err_text;
  // The console keeps raw payload bytes apart from text, so this also shows that no message is
  // mixed into the data.
  EXPECT_EQ(run.console.out_bytes, data);
  EXPECT_EQ(run.console.out_text, "");  // the status line goes to standard error
  EXPECT_EQ(run.console.err_text, "a.cod: wrote 3000 bytes to standard output\n");
  EXPECT_TRUE(run.written().empty());

  DecoderRun into_input;  // coddecode --output - a.cod >> a.cod
  into_input.disk.files["a.cod"] = cipher_file("DATA", to_bytes("pw"), data);
  // Standard output has no name to compare, so the console is given the identity of a.cod, as a
  // shell redirection into that file would do.
  into_input.console.stdout_identity = into_input.disk.identity_of("a.cod");
  EXPECT_EQ(into_input({"-p", "pw", "--output", "-", "a.cod"}), kExitIoError);
  EXPECT_NE(into_input.console.err_text.find("standard output is the cipher file itself"),
            std::string::npos);
  // The refusal must come before the first payload byte: once something is appended to the input,
  // the cipher file is already damaged.
  EXPECT_TRUE(into_input.console.out_bytes.empty());
}

TEST(Decoder, AnUnknownOptionDoesNotShowItsValue) {
  DecoderRun run;
  EXPECT_EQ(run({"--passwd=Moonlit9", "a.cod"}), kExitUsage);
  EXPECT_NE(run.console.err_text.find("unknown option --passwd\n"), std::string::npos);
  EXPECT_EQ(run.console.err_text.find("Moonlit9"), std::string::npos);
}

TEST(Decoder, TakesThePasswordFromStandardInputOrThePrompt) {
  const Bytes data = plain_data(100);
  const Bytes file = cipher_file("DATA", to_bytes("pipe"), data);
  {
    DecoderRun run;
    run.disk.files["a.cod"] = file;
    // Standard input is not marked as a terminal here, so the line is taken as the password and no
    // prompt appears.
    run.console.stdin_line = "pipe";
    EXPECT_EQ(run({"a.cod"}), kExitSuccess);
    EXPECT_EQ(run.disk.files["DATA.KVN"], data);
    EXPECT_EQ(run.console.prompted, "");
  }
  {
    DecoderRun run;
    run.disk.files["a.cod"] = file;
    run.console.stdin_terminal = true;
    // The password is supplied only as typed text, so success proves that it came through the
    // prompt and not from a line on standard input.
    run.console.typed = "pipe";
    EXPECT_EQ(run({"a.cod"}), kExitSuccess);
    EXPECT_EQ(run.disk.files["DATA.KVN"], data);
    EXPECT_EQ(run.console.prompted, "Password: ");
  }
  {
    DecoderRun run;
    run.disk.files["a.cod"] = file;
    EXPECT_EQ(run({"a.cod"}), kExitUsage);  // standard input is empty
    EXPECT_NE(run.console.err_text.find("no password given"), std::string::npos);
  }
}

// The password is cut to its first word before it is converted and measured, which is why
// characters that code page 932 lacks do no harm in later words but are refused in the first.
// Leading spaces are skipped, whereas a leading tab ends the word at once and leaves it empty,
// hence the "at least 2 bytes" message for a tab followed by key.
TEST(Decoder, UsesThePasswordsFirstWordAndRefusesWhatTheStubCannotTake) {
  const Bytes data = plain_data(50);
  struct Case {
    std::string password;
    int code;
    const char* message;
  } cases[] = {
      {"  key more words", kExitSuccess, "only the password's first word is used"},
      // Later words are dropped whatever they hold.
      {"key \xf0\x9f\x98\x80", kExitSuccess, "only the password's first word is used"},
      {"key caf\xc3\xa9", kExitSuccess, "only the password's first word is used"},
      {"k", kExitUsage, "at least 2 bytes"},
      {"\tkey", kExitUsage, "at least 2 bytes"},
      {"", kExitUsage, "at least 2 bytes"},
      {std::string(126, 'k'), kExitUsage, "more than 125 bytes"},
      {"key\xf0\x9f\x98\x80", kExitUsage, "code page 932 cannot hold"},
      {"key\xff", kExitUsage, "not valid UTF-8"},
      {"key\xc0\xaf", kExitUsage, "not valid UTF-8"},      // an overlong '/'
      {"key\xed\xa0\x80", kExitUsage, "not valid UTF-8"},  // a surrogate
  };
  for (const Case& c : cases) {
    DecoderRun run;
    // The file is keyed with the bare word key, so the successful cases also prove that exactly
    // this word was used.
    run.disk.files["a.cod"] = cipher_file("DATA", to_bytes("key"), data);
    EXPECT_EQ(run({"-p", c.password, "a.cod"}), c.code) << c.password;
    // The successful cases have a message too: dropping the later words is reported on standard
    // error but does not change the exit code.
    EXPECT_NE(run.console.err_text.find(c.message), std::string::npos) << run.console.err_text;
    if (c.code == kExitSuccess) {
      EXPECT_EQ(run.disk.files["DATA.KVN"], data);
    } else {
      EXPECT_TRUE(run.written().empty());
    }
  }
}

// A failing case: the setup, the arguments, the exit code and message, and
// what must be on the disk afterwards besides the inputs.
struct Failure {
  const char* what;
  // Runs on the fresh disk just before the command and may also arrange faults, such as a full
  // disk or a failing read.
  std::function<void(MemoryDisk&)> setup;
  // Given without the password; the loop puts -p pw in front of these.
  std::vector<std::string> args;
  int code;
  // Only a part of the text on standard error has to match.
  const char* message;
  // Compared with the whole of written(), so a file the setup itself made under a name without
  // .cod must be listed with its old bytes.
  std::map<std::string, Bytes> left;
};

TEST(Decoder, FailsCleanlyAndLeavesNothingBehind) {
  const Bytes data = plain_data(5000);
  const Bytes good = cipher_file("DATA", to_bytes("pw"), data);
  const Bytes old = to_bytes("an older data file");
  // The returned lambda captures copies, because the parameters are gone by the time the setup
  // runs. The hand-written setups below capture by reference instead, which holds because data,
  // good and old live until the end of the test.
  const auto with = [&](std::string name, Bytes file) {
    return [name, file](MemoryDisk& d) { d.files[name] = file; };
  };
  const Failure cases[] = {
      {"not a cipher file",
       with("a.cod", to_bytes("MZ but nothing else")),
       {"a.cod"},
       kExitNotCipherFile,
       "a.cod: truncated inside the MZ header",
       {}},
      {"cut before the payload",
       with("a.cod", Bytes(good.begin(), good.begin() + 600)),
       {"a.cod"},
       kExitNotCipherFile,
       "truncated inside the stub",
       {}},
      {"missing cipher file",
       [](MemoryDisk&) {},
       {"a.cod"},
       kExitIoError,
       "a.cod: cannot open a.cod",
       {}},
      {"refused name",
       with("a.cod", cipher_file("CON", to_bytes("pw"), data)),
       {"a.cod"},
       kExitIoError,
       "refused the data file name \"CON\": it is the name of a device",
       {}},
      {"refused name",
       with("a.cod", cipher_file("..", to_bytes("pw"), data)),
       {"a.cod"},
       kExitIoError,
       "refused the data file name \"..\"",
       {}},
      {"existing data file",
       [&](MemoryDisk& d) { d.files["a.cod"] = good, d.files["DATA.KVN"] = old; },
       {"a.cod"},
       kExitIoError,
       "DATA.KVN exists (use --force to replace it)",
       {{"DATA.KVN", old}}},
      {"unwritable folder",
       [&](MemoryDisk& d) {
         // The folder is entered twice on purpose: it exists, so that -o need not create it, and
         // it accepts no new files. Folder names on this disk end in a slash.
         d.files["a.cod"] = good, d.read_only_folders.insert("out/"), d.folders.insert("out/");
       },
       {"-o", "out", "a.cod"},
       kExitIoError,
       "cannot create a file in out/: Permission denied",
       {}},
      {"folder that cannot be made",
       [&](MemoryDisk& d) {
         // The message names ro/new, not the full ro/new/dir, because folders are made from the
         // top down and the first missing one already fails.
         d.files["a.cod"] = good, d.read_only_folders.insert("ro/"), d.folders.insert("ro/");
       },
       {"-o", "ro/new/dir", "a.cod"},
       kExitIoError,
       "coddecode: cannot make the folder ro/new: Permission denied\n",
       {}},
      {"a file where the folder should be",
       with("a.cod", good),
       {"-o", "a.cod/new", "a.cod"},
       kExitIoError,
       "cannot make the folder a.cod/new",
       {}},
      {"disk full",
       [&](MemoryDisk& d) { d.files["a.cod"] = good, d.free_space = 3000; },
       {"a.cod"},
       kExitIoError,
       "cannot write DATA.KVN: No space left on device",  // not the unnamed file
       {}},
      {"disk full, replacing",
       [&](MemoryDisk& d) {
         // The payload of 5000 bytes cannot fit in 3000. The old data file must survive with its
         // bytes unchanged, so it may not be removed or overwritten before the new data is
         // completely written.
         d.files["a.cod"] = good, d.files["DATA.KVN"] = old, d.free_space = 3000;
       },
       {"-f", "a.cod"},
       kExitIoError,
       "No space left on device",
       {{"DATA.KVN", old}}},
      {"read error",
       [&](MemoryDisk& d) { d.files["a.cod"] = good, d.fail_read_after = 2000; },
       {"a.cod"},
       kExitIoError,
       "read failed",
       {}},
      {"one of several fails",
       [&](MemoryDisk& d) { d.files["a.cod"] = good, d.files["b.cod"] = to_bytes("XY"); },
       {"b.cod", "a.cod"},
       kExitSomeFailed,
       "b.cod: not a cipher file",
       {{"DATA.KVN", data}}},
      {"bad option",
       with("a.cod", good),
       {"--bogus", "a.cod"},
       kExitUsage,
       "unknown option --bogus",
       {}},
      {"output is the input, even with --force",
       with("a.cod", good),
       {"-f", "--output", "a.cod", "a.cod"},
       kExitIoError,
       "a.cod: a.cod is the cipher file itself",
       {}},
      {"output is a device",
       [&](MemoryDisk& d) { d.files["a.cod"] = good, d.devices.insert("dev/null"); },
       {"-f", "--output", "dev/null", "a.cod"},
       kExitIoError,
       "dev/null is not a regular file",
       {}},
      {"output is a folder",
       [&](MemoryDisk& d) { d.files["a.cod"] = good, d.folders.insert("out/"); },
       {"-f", "--output", "out", "a.cod"},
       kExitIoError,
       "out is not a regular file",
       {}},
      {"stored name is a folder",
       [&](MemoryDisk& d) { d.files["a.cod"] = good, d.folders.insert("DATA.KVN/"); },
       {"-f", "a.cod"},
       kExitIoError,
       "DATA.KVN is not a regular file",
       {}},
      {"output that Windows would cut, without a hint to use --output",
       with("a.cod", good),
       {"-f", "--output", "x.", "a.cod"},
       kExitIoError,
       "a.cod: refused x.: it ends in a dot or a space, which Windows would drop\n",
       {}},
      {"output that is the input under case folding, even with --force",
       with("a.cod", good),
       {"-f", "--output", "A.COD", "a.cod"},
       kExitIoError,
       "a.cod: A.COD is the cipher file itself",
       {}},
      {"output of the input's size and modification time (another mount), even with --force",
       [&](MemoryDisk& d) {
         d.files["a.cod"] = good, d.files["mirror"] = good;
         // The two files have the same bytes and so the same size; with equal times as well, the
         // command has to assume that they are one file seen by two paths. A wrong guess here
         // costs a refusal, while the opposite mistake would overwrite the input.
         d.modified["a.cod"] = d.modified["mirror"] = 1234;
       },
       {"-f", "--output", "mirror", "a.cod"},
       kExitIoError,
       "a.cod: mirror has the cipher file's size and modification time, so it is probably the "
       "cipher file itself",
       {{"mirror", good}}},
      {"input rewritten in place while read",
       [&](MemoryDisk& d) { d.files["a.cod"] = good, d.input_rewritten_after = 2000; },
       {"a.cod"},
       kExitIoError,
       "a.cod changed while it was read: it was written to",
       {}},
      {"stored names that case folding makes one, even with --force",
       [&](MemoryDisk& d) {
         // Full-width Ａ and ａ in code page 932: DOS keeps their case.
         d.files["a.cod"] = cipher_file("\x82\x60", to_bytes("pw"), data);
         // The two stored names still differ after DOS upper-casing, so comparing the final names
         // byte for byte would not reveal the clash. The payload of 10 bytes differs from the
         // first file's, so a replacement would show in the expected bytes.
         d.files["b.cod"] = cipher_file("\x82\x81", to_bytes("pw"), plain_data(10));
       },
       {"-f", "a.cod", "b.cod"},
       kExitSomeFailed,
       "b.cod: ａ.KVN was written from a.cod earlier in this run and is not replaced",
       {{"Ａ.KVN", data}}},
      {"input shrinks while read",
       [&](MemoryDisk& d) {
         // The 5631 bytes in the message are the 5000 of the payload plus the 631 that precede it
         // for this name and password. The second number set here is the size reported as the
         // current one.
         d.files["a.cod"] = good, d.input_resized = {{2000, 3000}};
       },
       {"a.cod"},
       kExitIoError,
       "a.cod changed while it was read: 5631 bytes when opened, 3000 bytes now",
       {}},
      {"input grows while read",
       [&](MemoryDisk& d) {
         // One extra byte is enough to fail, although all the bytes present at the opening can
         // still be read.
         d.files["a.cod"] = good, d.input_resized = {{good.size(), good.size() + 1}};
       },
       {"a.cod"},
       kExitIoError,
       "a.cod changed while it was read: 5631 bytes when opened, 5632 bytes now",
       {}},
      {"input is a pipe",
       [&](MemoryDisk& d) { d.devices.insert("fifo"); },
       {"fifo"},
       kExitNotCipherFile,
       "fifo: not a cipher file: fifo is not a regular file",
       {}},
      {"the same name from two cipher files",
       [&](MemoryDisk& d) {
         d.files["a.cod"] = good;
         // The lower-case name data becomes DATA.KVN like the first file's. --force permits
         // replacing files from before the run, but not the result of an earlier input in the same
         // run, which would be lost without notice.
         d.files["b.cod"] = cipher_file("data", to_bytes("pw"), plain_data(10));
       },
       {"-f", "a.cod", "b.cod"},
       kExitSomeFailed,
       "b.cod: DATA.KVN was written from a.cod earlier in this run and is not replaced",
       {{"DATA.KVN", data}}},
      {"empty --output",
       with("a.cod", good),
       {"--output", "", "a.cod"},
       kExitUsage,
       "--output needs a file name",
       {}},
      {"folder as --output",
       with("a.cod", good),
       {"--output=out/", "a.cod"},
       kExitUsage,
       "--output names a file, not a folder",
       {}},
      {"standard output on a terminal",
       [&](MemoryDisk& d) { d.files["a.cod"] = good; },
       {"--output", "-", "a.cod"},
       kExitUsage,
       "which is a terminal here",
       {}},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.what);
    DecoderRun run;
    // Set for every case, though only the last one sends data to standard output; the others must
    // not be affected by it.
    run.console.stdout_terminal = true;
    c.setup(run.disk);
    // Taken after the setup and before the run, so it holds exactly what the command was given.
    const std::map<std::string, Bytes> inputs = run.inputs();
    // In these cases the disk itself alters the cipher file during the read, so a comparison with
    // the snapshot would blame the command for it.
    const bool input_changes =
        run.disk.input_resized.has_value() || run.disk.input_rewritten_after.has_value();
    std::vector<std::string> args = {"-p", "pw"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run(args), c.code);
    EXPECT_NE(run.console.err_text.find(c.message), std::string::npos) << run.console.err_text;
    EXPECT_EQ(run.written(), c.left);
    if (!input_changes) {
      EXPECT_EQ(run.inputs(), inputs);  // untouched by the run
    }
    // The pending entries are held apart from the disk's files, so written() would not reveal one
    // that was left over.
    EXPECT_TRUE(run.disk.pending.empty());
  }
}

TEST(Decoder, ForceReplacesAndOutputNamesTheFileWhateverItHolds) {
  const Bytes data = plain_data(300);
  DecoderRun run;
  run.disk.files["a.cod"] = cipher_file("DATA", to_bytes("pw"), data);
  // The stored name CON is refused when it has to name the data file, as the failure cases show.
  // Here it lets the test prove that --output sets the stored name aside altogether.
  run.disk.files["c.cod"] = cipher_file("CON", to_bytes("pw"), data);
  run.disk.files["DATA.KVN"] = to_bytes("old");
  run.disk.folders.insert("out/");
  EXPECT_EQ(run({"-p", "pw", "--force", "a.cod"}), kExitSuccess);
  EXPECT_EQ(run.disk.files["DATA.KVN"], data);
  // No --force is needed, since the target does not exist yet, and a name given by the user is
  // accepted even though it begins with con.
  EXPECT_EQ(run({"-p", "pw", "--output", "out/con.bin", "c.cod"}), kExitSuccess);
  EXPECT_EQ(run.disk.files["out/con.bin"], data);
  // The DATA.KVN written above lies in another folder, so it does not count as an existing target.
  EXPECT_EQ(run({"-q", "-p", "pw", "-o", "out/", "a.cod"}), kExitSuccess);
  EXPECT_EQ(run.disk.files["out/DATA.KVN"], data);
  // The console still holds the text of the earlier runs, but none of them wrote to this path, so
  // finding it could only come from the quiet run.
  EXPECT_EQ(run.console.out_text.find("out/DATA.KVN"), std::string::npos);  // quiet
}

// -o makes the folder it names, with the folders above it, once the run is
// sure to go ahead; a missing name ending in .kvn is taken for a slip for
// --output.
TEST(Decoder, MakesTheFolderOfDashOAndRefusesAMissingDataFileName) {
  const Bytes data = plain_data(300);
  struct Case {
    std::string folder;
    std::vector<std::string> existing;  // folders there before the run
    std::string password;
    int code;
    std::vector<std::string> made;  // make_folder calls, in order
    std::string target;             // the data file written, or the message
  } cases[] = {
      {"new/dir", {}, "pw", kExitSuccess, {"new", "new/dir"}, "new/dir/DATA.KVN"},
      {"new/dir/", {}, "pw", kExitSuccess, {"new", "new/dir"}, "new/dir/DATA.KVN"},
      {"out/sub", {"out/"}, "pw", kExitSuccess, {"out/sub"}, "out/sub/DATA.KVN"},
      {"out", {"out/"}, "pw", kExitSuccess, {}, "out/DATA.KVN"},
      // A folder that is there is used whatever its name.
      {"got.kvn", {"got.kvn/"}, "pw", kExitSuccess, {}, "got.kvn/DATA.KVN"},
      // A trailing slash says "folder".
      {"new.kvn/", {}, "pw", kExitSuccess, {"new.kvn"}, "new.kvn/DATA.KVN"},
      {"result.kvn", {}, "pw", kExitUsage, {}, "use --output FILE"},
      {"out/Result.KvN", {"out/"}, "pw", kExitUsage, {}, "there is no folder out/Result.KvN"},
      // A refused password makes no folder.
      {"new/dir", {}, "p", kExitUsage, {}, "the password needs at least"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    DecoderRun run;
    run.disk.files["a.cod"] = cipher_file("DATA", to_bytes("pw"), data);
    // These entries carry the trailing slash that the disk uses for folders, unlike the names in
    // the list of folders made.
    for (const std::string& folder : c.existing) run.disk.folders.insert(folder);
    EXPECT_EQ(run({"-p", c.password, "-o", c.folder, "a.cod"}), c.code) << run.console.err_text;
    std::vector<std::string> made;
    for (const std::string& entry : run.disk.log) {
      // The prefix with its space is 12 characters long, so what remains is the bare path.
      // Collecting the entries from the log instead of looking at the final folders also checks
      // the order, parent first, and that no existing folder is made again.
      if (entry.starts_with("make_folder ")) made.push_back(entry.substr(12));
    }
    EXPECT_EQ(made, c.made);
    if (c.code == kExitSuccess) {
      // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
      // commas inside the type and the braces.
      EXPECT_EQ(run.written(), (std::map<std::string, Bytes>{{c.target, data}}));
    } else {
      // For a refused run the target field holds the expected message, not a path.
      EXPECT_NE(run.console.err_text.find(c.target), std::string::npos) << run.console.err_text;
      EXPECT_TRUE(run.written().empty());
    }
  }
}

// A link or folder put at the target while the data file is flushed (the
// slow part) must be seen: the last look at the target comes after the flush,
// and nothing but the rename after that look.
TEST(Decoder, LooksAtTheTargetLastAfterTheFlush) {
  DecoderRun run;
  run.disk.files["a.cod"] = cipher_file("DATA", to_bytes("pw"), plain_data(3000));
  run.disk.files["DATA.KVN"] = to_bytes("old");
  ASSERT_EQ(run({"-f", "-p", "pw", "a.cod"}), kExitSuccess) << run.console.err_text;
  const std::vector<std::string>& log = run.disk.log;
  // Gives the position of the last matching entry counted from 1, and 0 if there is none, because
  // the base of a reverse iterator points one past the element found. An entry at index 3 gives 4.
  // Searching from the back keeps an earlier look at the target from being mistaken for the final
  // one.
  const auto last = [&](const std::string& entry) {
    return std::find(log.rbegin(), log.rend(), entry).base() - log.begin();
  };
  // Must stop the test here, since back() on an empty log is undefined.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "put_in_place DATA.KVN");
  // Needed for the comparison below to mean anything: a flush that never happened would have
  // position 0 and count as earlier than any look.
  EXPECT_GT(last("flush DATA.KVN"), 0);
  EXPECT_LT(last("flush DATA.KVN"), last("look_up DATA.KVN"));
}

TEST(Decoder, CipherFileCutAtEveryOffsetFailsOrGivesTheBytesThatRemain) {
  const Bytes data = plain_data(40);
  const Bytes file = cipher_file("CUT", to_bytes("cut"), data);
  // The payload is the end of the file, so everything before this offset is header, stub and
  // stored settings.
  const size_t payload = file.size() - data.size();
  // Runs from an empty file up to and including the complete one. The small payload keeps the
  // number of runs low.
  for (size_t cut = 0; cut <= file.size(); ++cut) {
    DecoderRun run;
    run.disk.files["a.cod"] = Bytes(file.begin(), file.begin() + cut);
    const int code = run({"-p", "cut", "a.cod"});
    // A cut before the payload is recognised as damage. From the payload on it cannot be, so the
    // command succeeds with what is there: a cut at payload + 3 gives the first 3 bytes, and a cut
    // exactly at payload gives an empty data file.
    if (cut < payload) {
      EXPECT_EQ(code, kExitNotCipherFile) << cut;
      EXPECT_TRUE(run.written().empty()) << cut;
    } else {
      ASSERT_EQ(code, kExitSuccess) << cut << run.console.err_text;
      EXPECT_EQ(run.disk.files["CUT.KVN"], Bytes(data.begin(), data.begin() + (cut - payload)));
    }
  }
}

TEST(Decoder, ShowsProgressForALargePayloadOnATerminal) {
  DecoderRun run;
  run.console.stderr_terminal = true;
  // The payload is exactly as large as the threshold, so the limit itself must already show
  // progress.
  run.disk.files["a.cod"] = cipher_file("BIG", to_bytes("pw"), Bytes(kProgressThreshold, 1));
  EXPECT_EQ(run({"-p", "pw", "a.cod"}), kExitSuccess);
  // The carriage return lets each update overwrite the one before; the line break after 100%
  // leaves the cursor on a new line for later messages.
  EXPECT_NE(run.console.err_text.find("\rBIG.KVN: 100%\n"), std::string::npos);
}

TEST(Decoder, HelpSaysThatAWrongPasswordCannotBeDetected) {
  DecoderRun run;
  EXPECT_EQ(run({"--help"}), kExitSuccess);
  EXPECT_NE(run.console.out_text.find("WRONG PASSWORD CANNOT BE DETECTED"), std::string::npos);
  // A new object, because the help text already on the first console would make the starts_with
  // check fail.
  DecoderRun version;
  EXPECT_EQ(version({"--version"}), kExitSuccess);
  EXPECT_TRUE(version.console.out_text.starts_with("coddecode "));
}

TEST(Decoder, VersionNamesTheLicence) {
  DecoderRun run;
  EXPECT_EQ(run({"--version"}), kExitSuccess);
  // The leading line break in the expected text makes sure that the notice stands on a line of its
  // own, and ends_with that nothing follows it.
  EXPECT_TRUE(run.console.out_text.ends_with(
      "\nCopyright (c) 2026 the cipher file tools authors. MIT License.\n"));
}

}  // namespace
}  // namespace cod::decoder
