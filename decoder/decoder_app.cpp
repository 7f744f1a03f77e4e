#include "decoder_app.h"

#include "command_line.h"
#include "decode_file.h"
#include "exit_codes.h"
#include "stub_password.h"

#ifndef COD_VERSION
#error "COD_VERSION must be defined by the build"
#endif

namespace cod::decoder {
namespace {

int usage_error(Console& console, const std::string& what) {
  console.err("coddecode: " + what + "\n(coddecode --help shows the usage)\n");
  return kExitUsage;
}

std::optional<std::string> ask_password(const Options& options, Console& console) {
  if (options.password) return options.password;
  if (console.stdin_is_terminal()) return console.read_secret("Password: ");
  return console.read_stdin_line();
}

}  // namespace

int run_decoder(std::span<const std::string> args, Host& host) {
  Console& console = host.console;
  const ParsedCommandLine parsed = parse_command_line(args);
  if (!parsed.error.empty()) return usage_error(console, parsed.error);
  const Options& options = parsed.options;
  if (options.help) {
    console.out(kUsageText);
    return kExitSuccess;
  }
  if (options.version) {
    console.out("coddecode " COD_VERSION "\n");
    return kExitSuccess;
  }

  const std::optional<std::string> typed = ask_password(options, console);
  if (!typed) return usage_error(console, "no password given");
  const std::optional<std::vector<uint8_t>> cp932 = host.encoding.utf8_to_cp932(*typed);
  if (!cp932) {
    return usage_error(console, "the password holds characters that code page 932 cannot hold");
  }
  StubPassword password = stub_password(*cp932);
  if (password.key.size() < kMinPasswordBytes) {
    return usage_error(console,
                       "the password needs at least 2 bytes before its first blank, "
                       "as the cipher file's program asks for (\"Please set PASSWORD option!!\")");
  }
  if (password.key.size() > kMaxPasswordBytes) {
    return usage_error(console,
                       "the password has more than 125 bytes, more than the cipher file's "
                       "program can be given on its command line");
  }
  if (password.words_dropped) {
    console.err(
        "coddecode: warning: only the password's first word is used, as the cipher "
        "file's program does\n");
  }

  const DecodeSettings settings{
      std::move(password.key), options.directory, options.output_file,
      options.force,           options.quiet,     options.threads.value_or(host.usable_cores)};
  int failures = 0, last_code = kExitSuccess;
  for (const std::string& input : options.inputs) {
    const int code = decode_file(input, settings, host);
    if (code != kExitSuccess) {
      ++failures;
      last_code = code;
    }
  }
  if (failures == 0) return kExitSuccess;
  return options.inputs.size() == 1 ? last_code : kExitSomeFailed;
}

}  // namespace cod::decoder
