// The standard Save dialog for the data file, when the cipher file's folder
// cannot be written.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace kvnopen {

// Opens in `folder` with `name` proposed; the chosen full path, or nullopt
// when the user cancelled or the dialog failed (which it reports itself).
std::optional<std::u16string> AskSavePathInDialog(HWND owner, const std::u16string& folder,
                                                  const std::u16string& name);

}  // namespace kvnopen
