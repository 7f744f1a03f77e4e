// The name that DOS gives the data file when the stub creates it from the
// unscrambled name field: the base name without its padding, in upper case,
// and the extension ".KVN". The name is checked twice: in code page 932 for
// what DOS refuses, and once converted to the host's text for what would put
// the file outside the target folder or that Windows reserves for devices.
// A refusal says why.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_encoding.h"
#include "format/cod_transforms.h"

namespace cod {

using NameField = std::array<uint8_t, kNameFieldSize>;

struct DataFileName {
  std::vector<uint8_t> name;  // code page 932 bytes, empty when refused
  std::string refusal;        // why, when refused
};

// `field` is the name field after the name transform.
DataFileName dos_data_file_name(const NameField& field);

// Why `name`, host text, cannot name a file in the target folder: it holds a
// separator, a drive's colon or a control character, it is a device's name,
// or it ends in a dot or a space (which Windows drops). nullopt when it can.
std::optional<std::string> host_name_refusal(std::string_view name);

// Why the last name of `path`, a file name the user gave, cannot be used as
// it is: it ends in a dot or a space, which Windows drops. nullopt when it can.
std::optional<std::string> output_name_refusal(std::string_view path);

// The field without its padding as text for messages: each character
// converted to host text, and only the bytes of characters that do not
// convert (or that are control characters) as \xNN.
std::string describe_name_field(const NameField& field, TextEncoding& encoding);

}  // namespace cod
