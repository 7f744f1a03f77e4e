// Everything the decoder uses of the machine it runs on.
#pragma once

#include "core/disk.h"
#include "core/text_encoding.h"
#include "decoder/console.h"

namespace cod::decoder {

struct Host {
  Disk& disk;
  TextEncoding& encoding;
  Console& console;
  // That this process may run on: the threads a decode may take unless
  // --threads says otherwise (it takes them only while they pay).
  unsigned usable_cores = 1;
};

}  // namespace cod::decoder
