// The host's disk layer reports the system's own error number with each
// failure, so that a front end can show the system's text for it.
#include <gtest/gtest.h>

#include <cerrno>

#include "native.h"

namespace cod::decoder {
namespace {

TEST(NativeDiskTest, FailuresCarryTheSystemsErrorNumber) {
  const auto disk = make_native_disk();
  const std::string missing = ::testing::TempDir() + "no such folder/";
  try {
    disk->open_input(missing + "a.cod");
    FAIL() << "opened a missing file";
  } catch (const DiskError& error) {
    EXPECT_EQ(error.system_error, uint32_t(ENOENT));
  }
  std::string path;
  try {
    disk->create_temporary(missing, path);
    FAIL() << "created a file in a missing folder";
  } catch (const DiskError& error) {
    EXPECT_EQ(error.system_error, uint32_t(ENOENT));
  }
  EXPECT_TRUE(path.empty());
}

}  // namespace
}  // namespace cod::decoder
