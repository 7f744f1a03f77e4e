/*
 * Checks the naming rules for the data file in their three layers. The first tests give the DOS
 * rule a bare name field; the fixture then scrambles a name into a layout and runs it through the
 * whole path, with the key and the conversion to host text; the last test calls the host's own
 * name checks directly. Refusals are compared by a part of their text, so rewording a message in
 * the code under test can fail these tests.
 */
#include "core/data_file_name.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/decode_cipher_file.h"
#include "core/platform/platform.h"
#include "tests/tools/cipher_file_builder.h"

namespace cod {
namespace {

// Pads with spaces as a stored field is padded. The text may have at most 8 bytes, since the copy
// has no bound of its own, and a zero byte inside it would end it early.
NameField field(const char* text) {
  NameField f;
  f.fill(' ');
  std::memcpy(f.data(), text, std::strlen(text));
  return f;
}

// Folds both outcomes into one string, so that a comparison that fails shows the reason for a
// refusal.
std::string name_of(const NameField& f) {
  const DataFileName n = dos_data_file_name(f);
  return n.refusal.empty() ? std::string(n.name.begin(), n.name.end()) : "refused: " + n.refusal;
}

// Upper-casing must step over whole characters: byte by byte, the trail byte 0x7A would pass for
// 'z' and become 0x5A, which makes another character.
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
      {"\x95\x5c\x8e\xa6", "\x95\x5c\x8e\xa6.KVN"},  // nor '\', inside a character
  };
  for (const Case& c : cases) EXPECT_EQ(name_of(field(c.field)), c.name) << c.field;
}

TEST(DosDataFileName, RefusesWhatDosRefuses) {
  // A lead byte fails in two ways here: followed by the padding, whose 0x20 is no trail byte, or
  // as the eighth byte, where the field ends before any trail.
  struct Case {
    NameField field;
    const char* reason;
  } cases[] = {
      {field(".."), "dot"},
      {field("A.B"), "dot"},
      {field(""), "empty"},
      {field("A B"), "space"},
      {field("AB   \\  "), "space"},  // the padding ends the name only at its end
      {field("A*"), "DOS does not allow"},
      {field("A?"), "DOS does not allow"},
      {field("A|B"), "DOS does not allow"},
      {field("\x82"), "not valid code page 932"},  // lead byte without its trail
      {field("ABCDEFG\x82"), "not valid code page 932"},
      {field("\x82\x7f"), "not valid code page 932"},
      {field("A\xfd"), "not valid code page 932"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(name_of(c.field).find(c.reason), std::string::npos) << name_of(c.field);
  }
}

// The stored name through the whole rule: DOS's name, converted to host
// text, checked there; refusals show the name converted.
class StoredNameTest : public ::testing::Test {
 protected:
  // Tries the name keys 'w', 'x' and 'y' in turn and uses the first under which the builder can
  // store the name; std::invalid_argument means that it cannot.
  StoredName stored(const std::string& name) {
    // Some names cannot be stored under some name keys.
    for (const char* password : {"pw", "px", "py"}) {
      CipherLayout layout{};
      try {
        // The key is the password's second byte, and being ASCII it is the same byte in code page
        // 932, so the name is unscrambled with the key that scrambled it.
        fixture::scramble_name(name, uint8_t(password[1]), layout.scrambled_name.data());
      } catch (const std::invalid_argument&) {
        continue;
      }
      return stored_data_file_name(layout, *make_stub_key(password, *encoding_).key, *encoding_);
    }
    ADD_FAILURE() << "cannot store " << name;
    return {};
  }
  std::unique_ptr<TextEncoding> encoding_ = make_platform_encoding();
};

TEST_F(StoredNameTest, ChecksTheNameConvertedToHostText) {
  struct Case {
    // A std::string rather than a C string, because one name holds a zero byte: "A\0B" needs its
    // length of 3 given, or it would end after the 'A'.
    std::string stored;
    std::string written;  // empty: refused
    std::string refusal;
  } cases[] = {
      {"\x83\x5c\x83\x74\x83\x67", "ソフト.KVN", ""},  // trail bytes 0x5C
      {"\x95\x5c\x8e\xa6", "表示.KVN", ""},
      {"COM", "COM.KVN", ""},
      {"COM10", "COM10.KVN", ""},
      {"..\\X", "", "\"..\\X\": it holds a dot"},
      {"A\\B", "", "\"A\\B\": it would name a folder or a drive"},
      {"\x95\x5c\\", "", "\"表\\\": it would name a folder or a drive"},
      {"A/B", "", "\"A/B\": it would name a folder or a drive"},
      {"C:X", "", "\"C:X\": it would name a folder or a drive"},
      {"A\tB", "", "\"A\\x09B\": it holds a control character"},
      {std::string("A\0B", 3), "", "\"A\\x00B\": it holds a control character"},
      {"con", "", "\"con\": it is the name of a device"},
      {"NUL", "", "it is the name of a device"},
      {"COM0", "", "it is the name of a device"},
      {"lpt9", "", "it is the name of a device"},
      {"CONIN$", "", "it is the name of a device"},
      {"conout$", "", "it is the name of a device"},
      {"\x95\x5c\x85\x40", "", "\"表\\x85\\x40\": its code page 932 characters have no name here"},
  };
  for (const Case& c : cases) {
    const StoredName n = stored(c.stored);
    if (c.written.empty()) {
      EXPECT_FALSE(n.name) << c.refusal;
      EXPECT_TRUE(n.refusal.starts_with("refused the data file name \"")) << n.refusal;
      EXPECT_NE(n.refusal.find(c.refusal), std::string::npos) << n.refusal;
    } else {
      // On an unexpected refusal the reason takes the name's place and shows up in the failure
      // message.
      EXPECT_EQ(n.name.value_or("refused: " + n.refusal), c.written);
    }
  }
}

TEST(HostNameRefusal, RefusesWhatWindowsWouldTakeForADeviceOrDrop) {
  // C2 B9 and C2 B3 are the superscript digits one and three, which Windows accepts as port
  // numbers after COM and LPT. C2 85 is the control character U+0085, and 7F is DEL.
  const char* refused[] = {"COM\xC2\xB9.KVN", "lpt\xC2\xB3.KVN", "A\xC2\x85.KVN",
                           "A\x7f.KVN",       "A.KVN.",          "A.KVN "};
  for (const char* name : refused) EXPECT_TRUE(host_name_refusal(name)) << name;
  // One more letter after the digit makes it an ordinary name again.
  EXPECT_FALSE(host_name_refusal("COM\xC2\xB9X.KVN"));
  EXPECT_EQ(output_name_refusal("out/x."), "it ends in a dot or a space, which Windows would drop");
  // Only the last part of the path is judged for a final dot; the folder's own dot passes.
  EXPECT_FALSE(output_name_refusal("out./x"));
  EXPECT_FALSE(output_name_refusal("con"));  // a name the user chose
}

}  // namespace
}  // namespace cod
