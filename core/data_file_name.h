// The name that DOS gives the data file when the stub creates it from the
// unscrambled name field: the base name without its padding, in upper case,
// and the extension ".KVN". Names that DOS would refuse, that would put the
// file outside the target folder, or that Windows reserves for devices are
// refused here with the reason.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cod_transforms.h"

namespace cod::decoder {

using NameField = std::array<uint8_t, kNameFieldSize>;

struct DataFileName {
  std::vector<uint8_t> name;  // code page 932 bytes, empty when refused
  std::string refusal;        // why, when refused
};

// `field` is the name field after the name transform.
DataFileName dos_data_file_name(const NameField& field);

// The field without its padding as text for messages: printable ASCII as it
// is, every other byte (and the backslash) as \xNN.
std::string describe_name_field(const NameField& field);

}  // namespace cod::decoder
