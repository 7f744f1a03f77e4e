// The one base of every error the core throws: a front door that catches it
// at its edge has caught all that a user's files and disks can cause.
// Memory running out is std::bad_alloc, as everywhere.
#pragma once

#include <stdexcept>

namespace cod {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace cod
