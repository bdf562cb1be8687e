// The window tests' entry. The process ends without running static
// destructors: command tasks and WebKit's own threads may still be running.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  velmora::test::remove_test_folders();
  std::fflush(nullptr);
  std::_Exit(result);
}
