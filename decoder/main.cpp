// coddecode: writes the data file of each cipher file given, without running
// the cipher file's DOS program.
#include <exception>
#include <string>
#include <vector>

#include "core/memory/secret_memory.h"
#include "core/platform/platform.h"
#include "decoder/decoder_app.h"
#include "decoder/exit_codes.h"
#include "decoder/platform_console.h"
#include "decoder/platform_disk.h"
#include "decoder/platform_language.h"

#ifdef _WIN32
#include "core/platform/win32_text.h"

// The wide entry point: the arguments arrive in UTF-16, whatever the code page.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(cod::wide_to_utf8(argv[i]).value_or(""));
#else
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
#endif
  using namespace cod;
  using namespace cod::decoder;
  hold_standard_streams();
#ifdef _WIN32
  use_users_language({});
#else
  use_users_language({COD_INSTALLED_PROGRAM, COD_INSTALLED_LOCALE_DIR, COD_SYSTEM_LOCALE_DIR});
#endif
  const std::unique_ptr<Disk> disk = make_program_disk();
  const std::unique_ptr<TextEncoding> encoding = make_platform_encoding();
  const std::unique_ptr<Console> console = make_platform_console();
  PlatformParts platform{
      .disk = *disk, .encoding = *encoding, .console = *console, .usable_cores = usable_cores()};
  int code = kExitIoError;
  try {
    code = run_decoder(args, platform);
  } catch (const std::exception& error) {
    // Each file's failures are worded in its outcome; what gets here (memory
    // running out) ends the run with a message instead of an abort.
    console->err(std::string("coddecode: ") + error.what() + "\n");
  }
  // One of them may be the password.
  for (std::string& arg : args) wipe(arg);
  return code;
}
