/*
 * Turns the argument list into an Options value or one error text, and builds the help text. A
 * single pass over the arguments collects file names, stores an option's value through a pointer
 * to the place it belongs, and sets flags. The first bad option ends the pass, while the thread
 * count and the rules between options are checked after it, when the last argument has been seen.
 * Nothing is printed or opened here, so the caller must look at the error before it uses the
 * options.
 */
#include "decoder/command_line.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "core/memory/secret_memory.h"
#include "core/path_parts.h"
#include "core/stub_key.h"
#include "core/translation.h"

namespace cod::decoder {
namespace {

// Takes plain decimal digits only, so "+4", " 4" and "4x" give nullopt. The limit of four
// characters keeps the sum at 9999 or less, so it cannot overflow before the range test. It counts
// leading zeros too: "0008" gives 8, but "00008" is refused.
std::optional<unsigned> thread_count(const std::string& text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + unsigned(c - '0');
  }
  // With kMaxThreads at 1024, "1024" passes and "1025" and "0" do not.
  if (count < 1 || count > kMaxThreads) return std::nullopt;
  return count;
}

}  // namespace

std::string usage_text() {
  // The password limits are filled in from the constants, so the help follows them when they
  // change. The text is one translation key: a changed word here no longer matches its existing
  // translations.
  return fill(tr("usage: coddecode [options] FILE.cod...\n"
                 "\n"
                 "Writes the data file that each cipher file carries, byte for byte as the\n"
                 "cipher file's own DOS program would write it, without running anything in it.\n"
                 "The data file gets the name stored in the cipher file (upper case, .KVN).\n"
                 "\n"
                 "  -p, --password PASSWORD  the password; without this option it is asked for\n"
                 "                           on the terminal (not shown), or read as one line\n"
                 "                           from standard input when that is no terminal\n"
                 "  -o, --directory DIR      write the data files into the folder DIR, made\n"
                 "                           with the folders above it when missing (default:\n"
                 "                           the current folder); a DIR ending in .kvn must\n"
                 "                           exist: --output FILE names the data file\n"
                 "      --output FILE        write the data file to FILE, whatever name the\n"
                 "                           cipher file holds (one cipher file only); with\n"
                 "                           FILE -, to standard output (not to a terminal)\n"
                 "  -f, --force              replace an existing data file\n"
                 "      --threads N          decipher on up to N threads (default: the cores\n"
                 "                           this process may use), taking more only while\n"
                 "                           they make the deciphering faster\n"
                 "  -q, --quiet              print nothing on success\n"
                 "  -h, --help               show this text\n"
                 "  -V, --version            show the version\n"
                 "\n"
                 "The password is used as the cipher file's program sees it: in code page 932,\n"
                 "up to its first blank; later words are dropped with a warning. It needs at\n"
                 "least %1 and at most %2 bytes.\n"
                 "\n"
                 "A WRONG PASSWORD CANNOT BE DETECTED: the cipher file holds no check value.\n"
                 "A wrong password gives a data file of the right length with wrong content,\n"
                 "and, when its second character is wrong, under another name.\n"
                 "Nor can a cipher file cut off inside its payload (an unfinished download\n"
                 "or copy) be detected: the payload's length is stored nowhere, so it gives\n"
                 "a shorter data file, and exit code 0.\n"
                 "\n"
                 "The data file gets its name only when complete; after an error or an\n"
                 "interrupt nothing is left behind and an existing data file is kept. The\n"
                 "cipher file itself, anything that is not a regular file, and a data file\n"
                 "written earlier in the same run are never replaced, even with --force.\n"
                 "\n"
                 "Exit codes:\n"
                 "  0  every data file was written\n"
                 "  1  several cipher files were given and at least one failed\n"
                 "  2  usage error: bad option, no file, or an unusable password\n"
                 "  3  not a cipher file, or a cipher file cut off before its payload\n"
                 "  4  a read or write error: the cipher file could not be read, or the data\n"
                 "     file not written (a full disk, a refused name, or an existing file\n"
                 "     and no --force)\n"),
              {std::to_string(kMinPasswordBytes), std::to_string(kMaxPasswordBytes)});
}

ParsedCommandLine parse_command_line(std::span<const std::string> args) {
  ParsedCommandLine parsed;
  Options& o = parsed.options;
  // These two stay outside Options during the pass: the thread count is still text, and whether -o
  // was given at all matters to the checks at the end.
  std::optional<std::string> directory, threads;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" and an empty argument are too short to be options and count as file names, as
    // does everything after "--".
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      o.inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // Value options: "-p VALUE", "-pVALUE", "--password VALUE", "--password=VALUE".
    std::optional<std::string>* target = nullptr;
    std::string name = arg, value;
    // Either may hold the password.
    const WipedAtExit name_wiped(name), value_wiped(value);
    bool has_value = false;
    if (arg.starts_with("--")) {
      // The split is at the first '=', so "--password=a=b" gives the value "a=b". "--output="
      // gives an empty value that still counts as given, so the next argument is not consumed for
      // it.
      if (const size_t eq = arg.find('='); eq != std::string::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        has_value = true;
      }
      if (name == "--password") target = &o.password;
      if (name == "--directory") target = &directory;
      if (name == "--output") target = &o.output_file;
      if (name == "--threads") target = &threads;
    } else if (arg[1] == 'p' || arg[1] == 'o') {
      // The rest of a short option is its value unchanged: "-pabc" gives "abc", and "-p=abc" gives
      // "=abc" with the equals sign.
      name = arg.substr(0, 2);
      target = arg[1] == 'p' ? &o.password : &directory;
      if (arg.size() > 2) {
        value = arg.substr(2);
        has_value = true;
      }
    }
    if (target) {
      if (!has_value) {
        if (i + 1 == args.size()) {
          parsed.error = fill(tr("option %1 needs a value"), {name});
          return parsed;
        }
        // The next argument is taken whatever it looks like, so "-p -f" sets the password to "-f"
        // and does not force anything. Advancing i keeps the loop from reading it again as an
        // option or a file.
        value = args[++i];
      }
      *target = std::move(value);
      continue;
    }
    static const std::string kFlags[] = {"-f", "--force", "-q", "--quiet",
                                         "-h", "--help",  "-V", "--version"};
    // The value is not shown: it may be a mistyped password option's.
    if (std::find(std::begin(kFlags), std::end(kFlags), name) == std::end(kFlags)) {
      parsed.error = fill(tr("unknown option %1"), {name});
      return parsed;
    }
    // "--force=yes" was split above and its name is a known flag, so it has to be refused here.
    // Past this point arg and name are equal, which lets the comparisons below use arg.
    if (has_value) {
      parsed.error = fill(tr("option %1 takes no value"), {name});
      return parsed;
    }
    if (arg == "-f" || arg == "--force") {
      o.force = true;
    } else if (arg == "-q" || arg == "--quiet") {
      o.quiet = true;
    } else if (arg == "-h" || arg == "--help") {
      o.help = true;
    } else {
      o.version = true;
    }
  }
  // An absent -o and an empty one both become "", the current folder. The check against --output
  // below therefore asks the local variable, which still tells them apart.
  o.directory = directory.value_or("");
  if (threads) {
    // Only the last --threads is checked: "--threads x --threads 4" is accepted as 4.
    o.threads = thread_count(*threads);
    if (!o.threads) {
      parsed.error = fill(tr("option --threads needs a whole number from 1 to %1, not \"%2\""),
                          {std::to_string(kMaxThreads), *threads});
      return parsed;
    }
  }
  // Help and version need no cipher file, so they leave before the checks on inputs. A bad option
  // or thread count has already returned with its error, even beside --help.
  if (o.help || o.version) return parsed;
  // The first rule broken gives the only message. The order matters at the end: the empty name is
  // caught before back() is called, which must not be used on an empty string. Passing the second
  // test means that --output comes with exactly one input, which the decoding of a file relies on
  // when it writes to standard output.
  if (o.inputs.empty()) {
    parsed.error = tr("no cipher file given");
  } else if (o.output_file && o.inputs.size() > 1) {
    parsed.error = tr("--output names one data file, but several cipher files were given");
  } else if (o.output_file && directory) {
    parsed.error = tr("--output and -o cannot be used together");
  } else if (o.output_file && o.output_file->empty()) {
    parsed.error = tr("--output needs a file name");
  } else if (o.output_file && is_separator(o.output_file->back())) {
    parsed.error = tr("--output names a file, not a folder (-o DIR writes into a folder)");
  }
  return parsed;
}

}  // namespace cod::decoder
