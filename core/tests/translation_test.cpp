/*
 * Runs fill() over a table of patterns, then follows tr() before, during and after a translator is
 * set.
 */
#include "core/translation.h"

#include <gtest/gtest.h>

#include <cstring>

namespace cod {
namespace {

TEST(Fill, PutsEachInsertWhereItsNumberStands) {
  struct Case {
    const char* pattern;
    std::initializer_list<std::string_view> inserts;
    const char* filled;
  } cases[] = {
      {"cannot open %1: %2", {"a.cod", "gone"}, "cannot open a.cod: gone"},
      {"%2 を %1", {"first", "second"}, "second を first"},  // another order
      {"%1 and %1", {"x"}, "x and x"},
      {"50% of %1", {"it"}, "50% of it"},  // a % before no number stays
      {"%3 has no insert", {"a"}, "%3 has no insert"},
      {"ends in %", {}, "ends in %"},
      {"%1", {"%2"}, "%2"},  // an insert is not filled again
  };
  // The pattern is printed with a failure because every row is checked by this one line.
  for (const Case& c : cases) EXPECT_EQ(fill(c.pattern, c.inserts), c.filled) << c.pattern;
}

TEST(Translator, GivesTheEnglishTextUntilOneIsSet) {
  EXPECT_STREQ(tr("cancelled"), "cancelled");
  set_translator([](const char* english) {
    return std::strcmp(english, "cancelled") == 0 ? "中止されました" : english;
  });
  EXPECT_STREQ(tr("cancelled"), "中止されました");
  EXPECT_STREQ(tr("not translated"), "not translated");
  // The translator is one value for the whole process, so null here both checks the way back to
  // English and keeps this one from later tests.
  set_translator(nullptr);
  EXPECT_STREQ(tr("cancelled"), "cancelled");
}

}  // namespace
}  // namespace cod
