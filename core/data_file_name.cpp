#include "data_file_name.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

namespace cod::decoder {
namespace {

constexpr std::string_view kExtension = ".KVN";

// Code page 932 lead bytes: each begins a two-byte character whose second
// byte is no character of its own (DOS does not upper-case or check it).
bool is_lead_byte(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool is_trail_byte(uint8_t b) {
  return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// Bytes that are no character of code page 932 on their own.
bool is_unassigned_single(uint8_t b) {
  return b == 0x80 || b == 0xA0 || b >= 0xFD;
}

bool is_reserved_device(std::string_view base) {
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(std::begin(kDevices), std::end(kDevices), base) != std::end(kDevices)) return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

DataFileName dos_data_file_name(const NameField& field) {
  // The stub itself refuses these anywhere in the field, padding included.
  for (const uint8_t b : field) {
    if (b == '\\' || b == '/' || b == ':') return {{}, "it would name a folder or a drive"};
  }
  size_t length = field.size();
  while (length > 0 && field[length - 1] == ' ') --length;
  if (length == 0) return {{}, "it is empty"};

  std::vector<uint8_t> name;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = field[i];
    if (is_lead_byte(b)) {
      // The extension's "." cannot end a character.
      if (i + 1 == length || !is_trail_byte(field[i + 1])) {
        return {{}, "it is not valid code page 932"};
      }
      name.push_back(b);
      name.push_back(field[++i]);
      continue;
    }
    if (b < 0x20 || b == 0x7F) return {{}, "it holds a control byte"};
    if (b == ' ') return {{}, "it holds a space"};
    if (b == '.') return {{}, "it holds a dot, so it is no 8.3 name"};
    if (std::strchr("\"*+,;<=>?[]|", b) != nullptr)
      return {{}, "DOS does not allow its characters"};
    if (is_unassigned_single(b)) return {{}, "it is not valid code page 932"};
    name.push_back(b >= 'a' && b <= 'z' ? uint8_t(b - 'a' + 'A') : b);
  }
  if (is_reserved_device(
          std::string_view(reinterpret_cast<const char*>(name.data()), name.size()))) {
    return {{}, "it is the name of a device"};
  }
  name.insert(name.end(), kExtension.begin(), kExtension.end());
  return {name, {}};
}

std::string describe_name_field(const NameField& field) {
  size_t length = field.size();
  while (length > 0 && field[length - 1] == ' ') --length;
  std::string text;
  for (const uint8_t b : std::span(field).first(length)) {
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      text += char(b);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      text += hex;
    }
  }
  return text;
}

}  // namespace cod::decoder
