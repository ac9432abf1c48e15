#include <gtest/gtest.h>

#include "support/TempHome.h"

// Every test program runs inside a temporary home, so code that falls back to
// $HOME or the XDG folders never touches the real user's files. Tests that
// need a fresh one make their own TempHome on top.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ZEVTest::TempHome home;
  return RUN_ALL_TESTS();
}
