#include "core/stub_key.h"

#include <gtest/gtest.h>

#include <string>

namespace cod {
namespace {

TEST(StubPassword, TakesTheFirstWordAsTheStubDoes) {
  struct Case {
    std::string typed, key;
    bool dropped;
  } cases[] = {
      {"secret", "secret", false},
      {"   secret", "secret", false},  // spaces are skipped
      {"secret  ", "secret", false},   // trailing blanks are no word
      {"two words", "two", true},
      {"tab\tafter", "tab", true},
      {"\tlead", "", true},                              // only spaces are skipped
      {"\x82\xa0\x82\xa2 x", "\x82\xa0\x82\xa2", true},  // bytes above 0x80 belong to it
      {"", "", false},
  };
  for (const Case& c : cases) {
    const StubPassword p =
        stub_password(std::span(reinterpret_cast<const uint8_t*>(c.typed.data()), c.typed.size()));
    EXPECT_EQ(std::string(p.key.begin(), p.key.end()), c.key) << c.typed;
    EXPECT_EQ(p.words_dropped, c.dropped) << c.typed;
  }
}

}  // namespace
}  // namespace cod
