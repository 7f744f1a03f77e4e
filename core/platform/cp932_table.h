// Code page 932 from a table made at build time out of the build machine's
// own iconv CP932 (core/tools/make_cp932_table): the conversion of every
// build but Windows, whatever its C library holds (the WebAssembly page has
// none, a cross libc or a minimal container no gconv modules). It converts
// as the build machine's iconv does, character for character, and
// cp932_table_test holds it to that.
#pragma once

#include <memory>

#include "core/text_encoding.h"

namespace cod {

std::unique_ptr<TextEncoding> make_cp932_table_encoding();

}  // namespace cod
