// coddecode's command line from arguments to exit code, over a Host.
#pragma once

#include <span>
#include <string>

#include "decoder/host.h"

namespace cod::decoder {

// `args` without the program name, UTF-8.
int run_decoder(std::span<const std::string> args, Host& host);

}  // namespace cod::decoder
