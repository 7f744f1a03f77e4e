#include "frontend/logic/startup_file.h"

#include <gtest/gtest.h>

namespace kvnopen {
namespace {

TEST(StartupFileTest, OnlyOneArgumentNamesTheFile) {
  EXPECT_EQ(StartupFile({u"C:\\my data\\a.cod"}), u"C:\\my data\\a.cod");
  EXPECT_EQ(StartupFile({}), std::nullopt);
  EXPECT_EQ(StartupFile({u""}), std::nullopt);
  EXPECT_EQ(StartupFile({u"a.cod", u"b.cod"}), std::nullopt);
}

}  // namespace
}  // namespace kvnopen
