// Code page 932 on every system but Windows: the core's generated table, so
// that a password or a name gives the same bytes whatever the system has
// installed.
#include "core/platform/cp932_table.h"
#include "core/platform/platform.h"

namespace cod {

std::unique_ptr<TextEncoding> make_platform_encoding() {
  return make_cp932_table_encoding();
}

}  // namespace cod
