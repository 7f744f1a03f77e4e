#include "core/data_file_name.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/name_folding.h"
#include "core/path_parts.h"
#include "core/translation.h"
#include "format/cp932.h"

namespace cod {
namespace {

constexpr std::string_view kExtension = ".KVN";

// After a lead byte (format/cp932.h), the second byte of a two-byte
// character is no character of its own: DOS does not upper-case or check it,
// and a 0x5C there is no backslash.
bool is_trail_byte(uint8_t b) {
  return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// Bytes that are no character of code page 932 on their own.
bool is_unassigned_single(uint8_t b) {
  return b == 0x80 || b == 0xA0 || b >= 0xFD;
}

size_t unpadded_length(const NameField& field) {
  size_t length = field.size();
  while (length > 0 && field[length - 1] == ' ') --length;
  return length;
}

// The length of the character at `i`: a lead byte and its trail byte go
// together when both are there.
size_t character_length(std::span<const uint8_t> bytes, size_t i) {
  return is_lead_byte(bytes[i]) && i + 1 < bytes.size() ? 2 : 1;
}

// C0 and C1 control characters and DEL, in UTF-8.
bool holds_control_character(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t b = uint8_t(text[i]);
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < text.size() && uint8_t(text[i + 1]) >= 0x80 &&
        uint8_t(text[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

// Windows opens a device under these names, whatever extension follows.
bool is_reserved_device(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  for (char& c : base) c = ascii_upper(c);
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  if (std::find(std::begin(kDevices), std::end(kDevices), base) != std::end(kDevices)) return true;
  if (!base.starts_with("COM") && !base.starts_with("LPT")) return false;
  const std::string_view number = std::string_view(base).substr(3);
  // A digit, or a superscript one, two or three (U+00B9, U+00B2, U+00B3).
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
         number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

DataFileName dos_data_file_name(const NameField& field) {
  const size_t length = unpadded_length(field);
  if (length == 0) return {{}, tr("it is empty")};

  std::vector<uint8_t> name;
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = field[i];
    if (is_lead_byte(b)) {
      // The extension's "." cannot end a character.
      if (i + 1 == length || !is_trail_byte(field[i + 1])) {
        return {{}, tr("it is not valid code page 932")};
      }
      name.push_back(b);
      name.push_back(field[++i]);
      continue;
    }
    if (b == ' ') return {{}, tr("it holds a space")};
    if (b == '.') return {{}, tr("it holds a dot, so it is no 8.3 name")};
    if (std::strchr("\"*+,;<=>?[]|", b) != nullptr && b != 0) {
      return {{}, tr("DOS does not allow its characters")};
    }
    if (is_unassigned_single(b)) return {{}, tr("it is not valid code page 932")};
    name.push_back(uint8_t(ascii_upper(char(b))));
  }
  name.insert(name.end(), kExtension.begin(), kExtension.end());
  return {name, {}};
}

std::optional<std::string> host_name_refusal(std::string_view name) {
  if (name.find_first_of("/\\:") != std::string_view::npos) {
    return tr("it would name a folder or a drive");
  }
  if (holds_control_character(name)) return tr("it holds a control character");
  if (is_reserved_device(name)) return tr("it is the name of a device");
  return output_name_refusal(name);
}

std::optional<std::string> output_name_refusal(std::string_view path) {
  const std::string_view name = last_component(path);
  if (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
    return tr("it ends in a dot or a space, which Windows would drop");
  }
  return std::nullopt;
}

std::string describe_name_field(const NameField& field, TextEncoding& encoding) {
  const std::span<const uint8_t> bytes = std::span(field).first(unpadded_length(field));
  std::string text;
  for (size_t i = 0; i < bytes.size();) {
    const std::span<const uint8_t> character = bytes.subspan(i, character_length(bytes, i));
    i += character.size();
    const std::optional<std::string> converted = encoding.cp932_to_utf8(character);
    if (converted && !converted->empty() && !holds_control_character(*converted)) {
      text += *converted;
      continue;
    }
    for (const uint8_t b : character) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      text += hex;
    }
  }
  return text;
}

}  // namespace cod
