// Code page 932 from a table made at build time out of the build machine's
// own iconv CP932 (core/tools/make_cp932_table), for builds whose C library
// has no CP932: the WebAssembly page. It converts as the Linux layer does,
// character for character, and cp932_table_test holds it to that.
#pragma once

#include <memory>

#include "core/text_encoding.h"

namespace cod {

std::unique_ptr<TextEncoding> make_cp932_table_encoding();

}  // namespace cod
