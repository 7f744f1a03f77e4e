/*
 * Runs batches of DOS commands in a DOSBox process without display or sound. Callers build the
 * batch, with run_recording_exit_code supplying lines that leave a command's result in a file, and
 * run_session writes it and a configuration to disk, then blocks in a shell command until DOSBox
 * ends. Results come back as files in the mounted folder.
 */
#include "tests/dosbox/dosbox_session.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace cod::dosbox {
namespace {

std::string quoted(const std::filesystem::path& p) {
  // Appended, not `"'" + ... + "'"`: GCC 12 at -O3 takes that for an
  // overlapping copy (-Wrestrict, a false alarm: GCC bug 105329).
  std::string text = "'";
  text += p.string();
  text += "'";
  return text;
}

}  // namespace

std::vector<std::string> run_recording_exit_code(const std::string& command,
                                                 const std::string& rc_file) {
  // The counter lasts for the whole process, so labels stay distinct when many cases share a
  // batch: the first call makes rc1one and rc1done, the second rc2one and rc2done.
  static int label = 0;
  const std::string one = "rc" + std::to_string(++label) + "one";
  const std::string done = "rc" + std::to_string(label) + "done";
  return {command,
          "if errorlevel 1 goto " + one,
          "echo 0> " + rc_file,
          "goto " + done,
          ":" + one,
          "echo 1> " + rc_file,
          ":" + done};
}

bool dosbox_available() {
  return std::system("command -v dosbox >/dev/null 2>&1") == 0;
}

void run_session(const SessionOptions& options, const std::vector<std::string>& batch) {
  namespace fs = std::filesystem;
  const fs::path home = options.drive_c / "_dosbox_home";
  fs::create_directories(home);
  // Open to all users, since DOSBox may run as nobody with this folder as its HOME.
  fs::permissions(home, fs::perms::all);

  {
    std::ofstream bat(options.drive_c / "RUN.BAT", std::ios::binary);
    for (const std::string& line : batch) bat << line << "\r\n";
  }
  {
    std::ofstream conf(home / "dosbox.conf");
    conf << "[sdl]\nfullscreen=false\noutput=surface\n"
            "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
            "[cpu]\ncore=auto\ncycles=max\n"
            "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\n"
            "[sblaster]\nsbtype=none\n[gus]\ngus=false\n"
            "[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n"
            "[dos]\nxms=false\nems=false\numb=false\n"
            "[autoexec]\n"
         << "mount c \"" << options.drive_c.string() << "\"\n";
    if (options.floppy) conf << "imgmount a \"" << options.floppy->string() << "\" -t floppy\n";
    // `call` brings control back here after the batch, so that `exit` is reached.
    conf << "c:\ncall RUN.BAT\nexit\n";
  }

  std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME=" + quoted(home) +
                        " timeout " + std::to_string(options.timeout_seconds) + " ";
  if (options.unprivileged) command += "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  command += "dosbox -conf " + quoted(home / "dosbox.conf") + " -exit >" +
             quoted(home / "dosbox.log") + " 2>&1";
  const int status = std::system(command.c_str());
  // `timeout` exits with 124 when time runs out, which the raw status in the message shows as
  // 31744 (124 * 256).
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("dosbox failed or timed out (status " + std::to_string(status) +
                             "), see " + (home / "dosbox.log").string());
  }
}

}  // namespace cod::dosbox
