/*
 * Passes the one argument on unchanged; it is not checked that such a file exists.
 */
#include "frontend/logic/startup_file.h"

namespace kvnopen {

std::optional<std::u16string> StartupFile(const std::vector<std::u16string>& arguments) {
  if (arguments.size() != 1 || arguments[0].empty()) return std::nullopt;
  return arguments[0];
}

}  // namespace kvnopen
