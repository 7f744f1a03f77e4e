#include "data_file_name.h"

#include <gtest/gtest.h>

#include <cstring>

namespace cod::decoder {
namespace {

NameField field(const char* text) {
  NameField f;
  f.fill(' ');
  std::memcpy(f.data(), text, std::strlen(text));
  return f;
}

std::string name_of(const NameField& f) {
  const DataFileName n = dos_data_file_name(f);
  return n.refusal.empty() ? std::string(n.name.begin(), n.name.end()) : "refused: " + n.refusal;
}

TEST(DosDataFileName, NamesTheFileAsDosWould) {
  struct Case {
    const char* field;
    const char* name;
  } cases[] = {
      {"DATA", "DATA.KVN"},
      {"kolvane1", "KOLVANE1.KVN"},  // all 8 bytes, upper case
      {"a$_-!~#@", "A$_-!~#@.KVN"},
      {"\xb6\xc5", "\xb6\xc5.KVN"},                  // half-width katakana
      {"\x83\x7a\x83\x62", "\x83\x7a\x83\x62.KVN"},  // trail bytes are no letters
      {"\x88\x9f\x83\x7c", "\x88\x9f\x83\x7c.KVN"},  // nor '|', inside a character
  };
  for (const Case& c : cases) EXPECT_EQ(name_of(field(c.field)), c.name) << c.field;
}

TEST(DosDataFileName, RefusesNamesThatLeaveTheFolderOrThatDosRefuses) {
  struct Case {
    NameField field;
    const char* reason;
  } cases[] = {
      {field("..\\X"), "folder or a drive"},
      {field("A/B"), "folder or a drive"},
      {field("C:X"), "folder or a drive"},
      {field("AB   \x5c  "), "folder or a drive"},  // the stub checks the padding too
      {field("\x83\x5c"), "folder or a drive"},     // even as a trail byte
      {field(".."), "dot"},
      {field("A.B"), "dot"},
      {field(""), "empty"},
      {field("A B"), "space"},
      {field("A\tB"), "control byte"},
      {{'A', 0, ' ', ' ', ' ', ' ', ' ', ' '}, "control byte"},
      {field("A\x7f"), "control byte"},
      {field("A*"), "DOS does not allow"},
      {field("A?"), "DOS does not allow"},
      {field("A|B"), "DOS does not allow"},
      {field("con"), "device"},
      {field("NUL"), "device"},
      {field("COM1"), "device"},
      {field("lpt9"), "device"},
      {field("\x82"), "not valid code page 932"},  // lead byte without its trail
      {field("ABCDEFG\x82"), "not valid code page 932"},
      {field("A\xfd"), "not valid code page 932"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(name_of(c.field).find(c.reason), std::string::npos)
        << describe_name_field(c.field) << " -> " << name_of(c.field);
  }
  EXPECT_EQ(name_of(field("COM")), "COM.KVN");
  EXPECT_EQ(name_of(field("COM10")), "COM10.KVN");
}

}  // namespace
}  // namespace cod::decoder
