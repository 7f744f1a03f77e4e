// A console for the decoder's tests: captured output, scripted input.
#pragma once

#include <optional>
#include <string>

#include "console.h"

namespace cod::decoder::testing {

struct CapturedConsole : Console {
  std::string out_text, err_text;
  bool stdin_terminal = false, stderr_terminal = false;
  std::optional<std::string> typed;       // what the terminal prompt returns
  std::optional<std::string> stdin_line;  // what standard input holds
  std::string prompted;                   // prompts shown

  void out(std::string_view text) override { out_text += text; }
  void err(std::string_view text) override { err_text += text; }
  bool stdin_is_terminal() override { return stdin_terminal; }
  bool stderr_is_terminal() override { return stderr_terminal; }
  std::optional<std::string> read_secret(std::string_view prompt) override {
    prompted += prompt;
    return typed;
  }
  std::optional<std::string> read_stdin_line() override { return stdin_line; }
};

}  // namespace cod::decoder::testing
