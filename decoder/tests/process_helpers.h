// Running the built coddecode in tests: a scratch folder per test, a shell
// command, its exit code and output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace cod::decoder::testing {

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

// The environment, ending in a space, of Wine programs run in a 64-bit prefix
// of their own in the scratch folder (no Mono or Gecko: nothing here needs
// them); the prefix is made once with wineboot.
inline std::string wine_environment(const Scratch& scratch) {
  return "WINEPREFIX=" + sh_quoted(scratch / "prefix") +
         " WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' HOME=" +
         sh_quoted(scratch.dir) + " ";
}

}  // namespace cod::decoder::testing
