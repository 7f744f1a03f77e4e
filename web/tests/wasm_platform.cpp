// The host layer that the core's tests ask for, in wasm: the page's code
// page 932 table stands in for the C library's conversion.
#include "core/platform/cp932_table.h"
#include "core/platform/platform.h"

namespace cod {

std::unique_ptr<TextEncoding> make_platform_encoding() {
  return make_cp932_table_encoding();
}

}  // namespace cod
