// "kvnopen.exe FILE", as "Open with" and a file dropped onto the program's
// icon start it: the one argument is the cipher file to put in the file box.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kvnopen {

// `arguments` without the program's own name. Anything but exactly one
// non-empty argument starts the window as it always starts: empty.
std::optional<std::u16string> StartupFile(const std::vector<std::u16string>& arguments);

}  // namespace kvnopen
