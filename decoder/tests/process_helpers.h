// Running the built coddecode in tests: a scratch folder per test, a shell
// command, its exit code and output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace cod::decoder::test_support {

struct Scratch {
  std::filesystem::path dir;
  explicit Scratch(const std::string& name) {
    dir = std::filesystem::temp_directory_path() /
          ("coddecode-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::filesystem::path operator/(const std::string& name) const { return dir / name; }
};

struct Result {
  int code;
  std::string output;  // standard output and standard error
};

inline std::string sh_quoted(const std::filesystem::path& path) {
  // Appended, not `"'" + ... + "'"`: GCC 12 at -O3 takes that for an
  // overlapping copy (-Wrestrict, a false alarm: GCC bug 105329).
  std::string text = "'";
  text += path.string();
  text += "'";
  return text;
}

inline Result shell(const std::string& command) {
  Result result{-1, {}};
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
    result.output.append(buffer, n);
  const int status = ::pclose(pipe);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Wine's 64-bit loader, which runs a 64-bit program in the process it starts.
// `wine` is the 32-bit loader: it runs start.exe, which starts the program in
// a second process (and reports a start that fails there only as
// "ShellExecuteEx failed: Internal error.").
inline constexpr char kWine64[] = "/usr/lib/wine/wine64";

inline bool wine64_installed() {
  return std::filesystem::exists(kWine64);
}

// A 64-bit Wine prefix of the test's own in the scratch folder: a copy of the
// suite's template (made once per run) where the build has the kvnopen Wine
// suite, else made here with wineboot (no Mono or Gecko: nothing here needs
// them). Its server stays up until the prefix goes, so that no start of a
// program races a server that is ending because the test paused between two
// runs.
class WinePrefix {
 public:
  // `env`: more of the environment, before the prefix's own.
  explicit WinePrefix(const Scratch& scratch, const std::string& env = "")
      : env_(env + "WINEPREFIX=" + sh_quoted(scratch / "prefix") +
             " WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' HOME=" +
             sh_quoted(scratch.dir) + " ") {
    const std::string template_prefix = COD_WINE_TEMPLATE_WIN64;
    const std::string made =
        template_prefix.empty()
            ? env_ + "timeout 200 " + kWine64 + " wineboot -i >/dev/null 2>&1"
            : "cp -a " + sh_quoted(template_prefix) + " " + sh_quoted(scratch / "prefix");
    ready_ = shell(made).code == 0 && shell(env_ + "wineserver -p </dev/null >/dev/null").code == 0;
  }
  ~WinePrefix() { shell(env_ + "wineserver -k; " + env_ + "wineserver -w"); }
  WinePrefix(const WinePrefix&) = delete;
  WinePrefix& operator=(const WinePrefix&) = delete;

  bool ready() const { return ready_; }
  // The environment, ending in a space, of Wine programs run there.
  const std::string& env() const { return env_; }

 private:
  std::string env_;
  bool ready_ = false;
};

}  // namespace cod::decoder::test_support
