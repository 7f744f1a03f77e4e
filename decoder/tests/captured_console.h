// A console for the decoder's tests: captured output, scripted input.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "decoder/console.h"

namespace cod::decoder::test_support {

// Keeps a console's traffic in memory: a test sets the terminal flags and the input fields, runs
// the code, then reads what piled up in the text, byte and prompt fields. Nothing here clears
// them, so a console used for two runs holds the output of both.
struct CapturedConsole : Console {
  std::string out_text, err_text;
  std::vector<uint8_t> out_bytes;  // what was written through standard_output()
  bool stdin_terminal = false, stdout_terminal = false, stderr_terminal = false;
  // Looked up at each identity() call, so a change also reaches a stream already handed out.
  std::optional<FileIdentity> stdout_identity;
  std::optional<std::string> typed;       // what the terminal prompt returns
  std::optional<std::string> stdin_line;  // what standard input holds
  std::string prompted;                   // prompts shown

  void out(std::string_view text) override { out_text += text; }
  void err(std::string_view text) override { err_text += text; }
  bool stdin_is_terminal() override { return stdin_terminal; }
  bool stdout_is_terminal() override { return stdout_terminal; }
  bool stderr_is_terminal() override { return stderr_terminal; }
  // The answer is not used up: a second prompt gets the same `typed` again, and nullopt while it
  // is unset, whatever `stdin_terminal` says.
  std::optional<std::string> read_secret(std::string_view prompt) override {
    prompted += prompt;
    return typed;
  }
  std::optional<std::string> read_stdin_line() override { return stdin_line; }

  std::unique_ptr<OutputFile> standard_output() override {
    struct Stream : OutputFile {
      // Held by reference: the console must outlive its streams, which all append to the one
      // `out_bytes`.
      CapturedConsole& console;
      explicit Stream(CapturedConsole& c) : console(c) {}
      void write(std::span<const uint8_t> bytes) override {
        console.out_bytes.insert(console.out_bytes.end(), bytes.begin(), bytes.end());
      }
      void flush() override {}
      std::optional<FileIdentity> identity() override { return console.stdout_identity; }
    };
    return std::make_unique<Stream>(*this);
  }
};

}  // namespace cod::decoder::test_support
