// Code page 932 conversions with the build machine's own iconv: the source of
// the table that every build but Windows converts with (make_cp932_table),
// and what cp932_table_test holds that table to. Never in a program: a C
// library may have no CP932 (the cross libcs, minimal containers), and the
// password rule must be the same bytes on every system.
#pragma once

#include <memory>

#include "core/text_encoding.h"

namespace cod {

// Null when this machine's iconv has no CP932 (its gconv modules missing).
std::unique_ptr<TextEncoding> make_iconv_encoding();

}  // namespace cod
