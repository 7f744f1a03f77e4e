// Everything the decoder uses of the machine it runs on.
#pragma once

#include "console.h"
#include "disk.h"
#include "text_encoding.h"

namespace cod::decoder {

struct Host {
  Disk& disk;
  TextEncoding& encoding;
  Console& console;
  unsigned usable_cores = 1;  // that this process may run on
};

}  // namespace cod::decoder
