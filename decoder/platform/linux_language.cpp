// The locale's language through GNU gettext, which glibc holds.
#include <libintl.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <string>

#include "core/translation.h"
#include "decoder/platform_language.h"

namespace cod::decoder {
namespace {

constexpr char kDomain[] = "coddecode";

const char* translate(const char* english) {
  return dgettext(kDomain, english);
}

// The program's own file, links resolved; empty when it cannot be told.
std::string real_path(const char* path) {
  char resolved[PATH_MAX];
  return ::realpath(path, resolved) ? std::string(resolved) : std::string();
}

}  // namespace

void use_users_language(const CatalogueFolders& folders) {
  // Messages in the locale's language, and the system's error texts with
  // them; numbers and the rest keep the C locale's forms.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  const std::string self = real_path("/proc/self/exe");
  const bool installed = !self.empty() && self == real_path(folders.installed_program);
  ::bindtextdomain(kDomain, installed ? folders.installed_folder : folders.system_folder);
  // The program's other text (file names, the system's error texts in a
  // UTF-8 locale) is UTF-8, whatever the locale's character set.
  ::bind_textdomain_codeset(kDomain, "UTF-8");
  set_translator(translate);
}

}  // namespace cod::decoder
