// coddecode's command line from arguments to exit code, over the platform
// layer's parts.
#pragma once

#include <span>
#include <string>

#include "decoder/platform_parts.h"

namespace cod::decoder {

// `args` without the program name, UTF-8.
int run_decoder(std::span<const std::string> args, PlatformParts& platform);

}  // namespace cod::decoder
