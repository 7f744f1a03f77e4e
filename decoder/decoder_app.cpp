/*
 * Runs the whole command from arguments to exit code. The steps go from cheap to lasting: options
 * are checked first, then the password is obtained and made into a key, and only then are folders
 * made and files decoded. Each step before the folders can end the run without having written to
 * the disk. The files are then decoded one after another with the same settings, sharing one list
 * of what has been written.
 */
#include "decoder/decoder_app.h"

#include "core/memory/secret_memory.h"
#include "core/stub_key.h"
#include "core/translation.h"
#include "decoder/command_line.h"
#include "decoder/decode_file.h"
#include "decoder/exit_codes.h"
#include "decoder/output_folder.h"

#ifndef COD_VERSION
#error "COD_VERSION must be defined by the build"
#endif

namespace cod::decoder {
namespace {

// Prints the reason with a pointer to --help and returns the usage code, so that a caller can
// report and leave in one statement.
int usage_error(Console& console, const std::string& what) {
  console.err("coddecode: " + what + "\n" + tr("(coddecode --help shows the usage)") + "\n");
  return kExitUsage;
}

// When no -p was given.
std::optional<std::string> ask_password(Console& console) {
  // Standard input decides: a terminal there means a prompt without echo, anything else means one
  // line is read from it. Either way nullopt means that no password came.
  if (console.stdin_is_terminal()) return console.read_secret(tr("Password: "));
  return console.read_stdin_line();
}

// The typed password, cleared when the run ends; the key clears itself.
struct HeldPassword {
  std::optional<std::string> typed;
  // Runs on every way out of run_decoder, early returns and exceptions included.
  ~HeldPassword() {
    if (typed) wipe(*typed);
  }
};

std::string refusal_text(PasswordRefusal refusal) {
  switch (refusal) {
    case PasswordRefusal::kNotUtf8:
      return tr("the password is not valid UTF-8");
    case PasswordRefusal::kNotInCodePage932:
      return tr("the password holds characters that code page 932 cannot hold");
    case PasswordRefusal::kTooShort:
      return fill(tr("the password needs at least %1 bytes before its first space (a full-width "
                     "character counts 2, half-width katakana 1), as the cipher file's DOS "
                     "program does: it answers a shorter one with \"Please set PASSWORD "
                     "option!!\""),
                  {std::to_string(kMinPasswordBytes)});
    case PasswordRefusal::kTooLong:
      return fill(tr("the password has more than %1 bytes, more than the cipher file's program "
                     "can be given on its command line"),
                  {std::to_string(kMaxPasswordBytes)});
  }
  // Reached only by a value that none of the cases names.
  return {};
}

}  // namespace

int run_decoder(std::span<const std::string> args, PlatformParts& platform) {
  Console& console = platform.console;
  ParsedCommandLine parsed = parse_command_line(args);
  HeldPassword password;
  // Moved out before the first return, so the holder clears the password on the error, help and
  // version paths too. From here on only password.typed is to be read.
  password.typed = std::move(parsed.options.password);
  if (!parsed.error.empty()) return usage_error(console, parsed.error);
  const Options& options = parsed.options;
  if (options.help) {
    console.out(usage_text());
    return kExitSuccess;
  }
  if (options.version) {
    console.out("coddecode " COD_VERSION "\n");
    console.out("Copyright (c) 2026 the cipher file tools authors. MIT License.\n");
    return kExitSuccess;
  }
  // Checked before the password is asked for, so nobody types one for a run that cannot go on.
  if (options.output_file == kStandardOutput && console.stdout_is_terminal()) {
    return usage_error(console, tr("--output - writes the data file to standard output, "
                                   "which is a terminal here: redirect it to a file or a program"));
  }
  const std::string& folder = options.directory;
  // The name alone does not refuse the folder: an existing one that ends in .kvn is accepted.
  if (!folder.empty() && looks_like_a_data_file(folder) &&
      platform.disk.look_up(folder).kind == EntryKind::kNone) {
    return usage_error(console, fill(tr("there is no folder %1, and -o makes none whose name "
                                        "ends in .kvn: to name the data file itself, use "
                                        "--output FILE"),
                                     {folder}));
  }

  // An empty -p still counts as given, so nothing is asked and the key maker judges the empty
  // text.
  if (!password.typed) {
    password.typed = ask_password(console);
    // The console stops one byte past the limit, so a size above kMaxPasswordLine means that the
    // line was cut. Using it would mean working with part of a password.
    if (password.typed && password.typed->size() > kMaxPasswordLine) {
      return usage_error(console, fill(tr("the password line is longer than %1 bytes"),
                                       {std::to_string(kMaxPasswordLine)}));
    }
  }
  if (!password.typed) return usage_error(console, tr("no password given"));
  const StubKeyResult stub = make_stub_key(*password.typed, platform.encoding);
  // The refusal is read only when there is no key.
  if (!stub.key) return usage_error(console, refusal_text(*stub.refusal));
  if (stub.later_words_dropped) {
    console.err(std::string("coddecode: ") +
                tr("warning: only the password's first word is used, as the cipher "
                   "file's program does") +
                "\n");
  }

  // Made only once the password is taken: a refused run leaves nothing.
  if (!folder.empty()) {
    try {
      make_folders(platform.disk, folder);
    } catch (const DiskError& e) {
      console.err(std::string("coddecode: ") + e.what() + "\n");
      return kExitIoError;
    }
  }

  DecodeSettings settings{.request = {.key = *stub.key,
                                      .directory = options.directory,
                                      .output_file = options.output_file,
                                      .replace = options.force,
                                      .written_before = {},
                                      .threads = options.threads.value_or(platform.usable_cores)},
                          .quiet = options.quiet};
  // Keeps apart a count the user asked for and the same number taken from usable_cores; only the
  // first leads to a message when fewer threads start.
  settings.threads_asked = options.threads.has_value();
  WrittenFiles written;
  int failures = 0, last_code = kExitSuccess;
  // A failed file does not stop the ones after it.
  for (const std::string& input : options.inputs) {
    const int code = decode_file(input, settings, written, platform);
    if (code != kExitSuccess) {
      ++failures;
      last_code = code;
    }
  }
  if (failures == 0) return kExitSuccess;
  // A single input returns its own code, such as 3 for a file that is not a cipher file. With
  // several inputs any failure gives 1, even when all of them failed.
  return options.inputs.size() == 1 ? last_code : kExitSomeFailed;
}

}  // namespace cod::decoder
