/*
 * Runs argument lists through parse_command_line and checks the result, with no disk or console
 * involved. Accepted lines are judged by the fields of the options, refused ones by a part of the
 * error text.
 */
#include "decoder/command_line.h"

#include <gtest/gtest.h>

namespace cod::decoder {
namespace {

// Takes the list by value, so that a test can pass a braced list.
ParsedCommandLine parse(std::vector<std::string> args) {
  return parse_command_line(args);
}

TEST(CommandLine, ReadsEverySpellingOfTheOptions) {
  const Options a = parse({"-pSECRET", "-o", "out", "-f", "-q", "a.cod", "b.cod"}).options;
  EXPECT_EQ(a.password, "SECRET");
  EXPECT_EQ(a.directory, "out");
  EXPECT_TRUE(a.force && a.quiet);
  EXPECT_EQ(a.inputs, (std::vector<std::string>{"a.cod", "b.cod"}));

  // After -- everything is an input, so -p.cod is a file here, not the option -p with the value
  // .cod.
  const Options b = parse({"--password=x y", "--output", "o.kvn", "--", "-p.cod"}).options;
  EXPECT_EQ(b.password, "x y");
  EXPECT_EQ(b.output_file, "o.kvn");
  EXPECT_EQ(b.inputs, (std::vector<std::string>{"-p.cod"}));
  EXPECT_EQ(parse({"--threads", "12", "a.cod"}).options.threads, 12u);
  EXPECT_EQ(parse({"--threads=1024", "a.cod"}).options.threads, 1024u);
  // Left unset, not zero, so a caller can tell no choice from a number.
  EXPECT_EQ(parse({"a.cod"}).options.threads, std::nullopt);
  EXPECT_TRUE(parse({"--help"}).options.help);
  EXPECT_TRUE(parse({"-V"}).options.version);
}

TEST(CommandLine, RefusesWhatItCannotUse) {
  // The thread numbers sit just outside the range: 0 and 1025 are refused, while 1024 passes
  // above.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "no cipher file"},
      {{"-p"}, "-p needs a value"},
      {{"a.cod", "--output"}, "--output needs a value"},
      {{"-x", "a.cod"}, "unknown option -x"},
      {{"--force=yes", "a.cod"}, "takes no value"},
      {{"--output", "o", "a.cod", "b.cod"}, "several cipher files"},
      {{"--output", "o", "-o", "d", "a.cod"}, "cannot be used together"},
      {{"--threads", "0", "a.cod"}, "--threads needs a whole number from 1 to 1024, not \"0\""},
      {{"--threads=1025", "a.cod"}, "not \"1025\""},
      {{"--threads=", "a.cod"}, "not \"\""},
      {{"--threads", "-2", "a.cod"}, "not \"-2\""},
      {{"--threads", "4x", "a.cod"}, "not \"4x\""},
      {{"a.cod", "--threads"}, "--threads needs a value"},
  };
  for (const auto& [args, message] : cases) {
    EXPECT_NE(parse(args).error.find(message), std::string::npos) << parse(args).error;
  }
}

}  // namespace
}  // namespace cod::decoder
