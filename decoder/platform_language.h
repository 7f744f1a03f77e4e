// The user's language for coddecode's texts and the core's, English when
// there is no catalogue for it: on Linux the locale's (LC_MESSAGES, LANG)
// through GNU gettext, on Windows the user's UI language with the
// catalogues compiled into the program.
#pragma once

namespace cod::decoder {

// Where the Linux program finds its compiled catalogues (coddecode.mo): the
// folders are fixed when it is built, never taken from the environment. The
// Windows program ignores them.
struct CatalogueFolders {
  // The program as `cmake --install` puts it, and the catalogues' folder
  // beside it: used when the program runs from there.
  const char* installed_program;
  const char* installed_folder;
  // Used otherwise: the Debian package's folder.
  const char* system_folder;
};

// Called once, as the program starts.
void use_users_language(const CatalogueFolders& folders);

}  // namespace cod::decoder
