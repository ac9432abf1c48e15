#include <gtest/gtest.h>

#include <cstdlib>

#include "support/TempHome.h"

// Every test program runs inside a temporary home, so code that falls back to
// $HOME or the XDG folders never touches the real user's files. Tests that
// need a fresh one make their own TempHome on top.
//
// The Secret Service is one daemon for every test program running in
// parallel, and programs that sign in with the same test account would
// overwrite each other's secrets there. So secrets go to the owner-only file
// in each program's own home; the tests of the Secret Service itself find the
// bus address under TARNWICK_TEST_SESSION_BUS and use accounts of their own.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    setenv("TARNWICK_TEST_SESSION_BUS", bus, 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ZEVTest::TempHome home;
  return RUN_ALL_TESTS();
}
