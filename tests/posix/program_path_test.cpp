/*
 * Checks that the program path is taken from the running process as an absolute path, not from the
 * argument.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/cmdline.h"

namespace qv {
namespace {

TEST(PosixCommandLine, ProgramPathIsTheSystemsFullPath) {
  const std::string path = ProgramFullPath("whatever");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_NE(path.find("quorvel_tests"), std::string::npos);
}

}  // namespace
}  // namespace qv
