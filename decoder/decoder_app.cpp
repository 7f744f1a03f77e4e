#include "decoder/decoder_app.h"

#include "core/stub_password.h"
#include "core/translation.h"
#include "decoder/command_line.h"
#include "decoder/decode_file.h"
#include "decoder/exit_codes.h"
#include "decoder/secret_memory.h"

#ifndef COD_VERSION
#error "COD_VERSION must be defined by the build"
#endif

namespace cod::decoder {
namespace {

int usage_error(Console& console, const std::string& what) {
  console.err("coddecode: " + what + "\n" + tr("(coddecode --help shows the usage)") + "\n");
  return kExitUsage;
}

// When no -p was given.
std::optional<std::string> ask_password(Console& console) {
  if (console.stdin_is_terminal()) return console.read_secret(tr("Password: "));
  return console.read_stdin_line();
}

// Well-formed UTF-8: no stray continuation bytes, overlong forms, surrogates
// or code points beyond U+10FFFF.
bool is_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = uint8_t(text[i]);
    const size_t length = lead < 0x80   ? 1
                          : lead < 0xC2 ? 0
                          : lead < 0xE0 ? 2
                          : lead < 0xF0 ? 3
                          : lead < 0xF5 ? 4
                                        : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const uint8_t next = uint8_t(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    static constexpr uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// Every copy of the password that this run holds, cleared when it ends.
struct HeldPassword {
  std::optional<std::string> typed;
  std::optional<std::vector<uint8_t>> cp932;
  StubPassword stub;
  ~HeldPassword() {
    if (typed) wipe(*typed);
    if (cp932) wipe(*cp932);
    wipe(stub.key);
  }
};

}  // namespace

int run_decoder(std::span<const std::string> args, Host& host) {
  Console& console = host.console;
  ParsedCommandLine parsed = parse_command_line(args);
  HeldPassword password;
  password.typed = std::move(parsed.options.password);
  if (!parsed.error.empty()) return usage_error(console, parsed.error);
  const Options& options = parsed.options;
  if (options.help) {
    console.out(usage_text());
    return kExitSuccess;
  }
  if (options.version) {
    console.out("coddecode " COD_VERSION "\n");
    return kExitSuccess;
  }
  if (options.output_file == kStandardOutput && console.stdout_is_terminal()) {
    return usage_error(console, tr("--output - writes the data file to standard output, "
                                   "which is a terminal here: redirect it to a file or a program"));
  }

  if (!password.typed) password.typed = ask_password(console);
  if (!password.typed) return usage_error(console, tr("no password given"));
  if (!is_utf8(*password.typed)) return usage_error(console, tr("the password is not valid UTF-8"));
  password.cp932 = host.encoding.utf8_to_cp932(*password.typed);
  if (!password.cp932) {
    return usage_error(console, tr("the password holds characters that code page 932 cannot hold"));
  }
  password.stub = stub_password(*password.cp932);
  if (password.stub.key.size() < kMinPasswordBytes) {
    return usage_error(
        console, tr("the password needs at least 2 bytes before its first blank, "
                    "as the cipher file's program asks for (\"Please set PASSWORD option!!\")"));
  }
  if (password.stub.key.size() > kMaxPasswordBytes) {
    return usage_error(console,
                       tr("the password has more than 125 bytes, more than the cipher file's "
                          "program can be given on its command line"));
  }
  if (password.stub.words_dropped) {
    console.err(std::string("coddecode: ") +
                tr("warning: only the password's first word is used, as the cipher "
                   "file's program does") +
                "\n");
  }

  DecodeSettings settings{{password.stub.key,
                           options.directory,
                           options.output_file,
                           options.force,
                           {},
                           options.threads.value_or(host.free_cores)},
                          options.quiet};
  WrittenFiles written;
  int failures = 0, last_code = kExitSuccess;
  for (const std::string& input : options.inputs) {
    const int code = decode_file(input, settings, written, host);
    if (code != kExitSuccess) {
      ++failures;
      last_code = code;
    }
  }
  wipe(settings.request.password);
  if (failures == 0) return kExitSuccess;
  return options.inputs.size() == 1 ? last_code : kExitSomeFailed;
}

}  // namespace cod::decoder
