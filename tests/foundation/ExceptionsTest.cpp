#include <gtest/gtest.h>

#include <cstring>

#include "foundation/Exceptions.h"

namespace {

TEST(ExceptionsTest, CatchOrderFollowsTheClassTree) {
  // A subclass is caught by its base clause; LocalFileAccessDenied is no IOException.
  try {
    throw ZEV::FileNotFoundException();
  } catch (const ZEV::IOException& e) {
    EXPECT_STREQ(ZEV::FILENOTFOUNDEXCEPTION, e.what());
  }
  bool caughtAsIO = false;
  try {
    throw ZEV::LocalFileAccessDeniedException();
  } catch (const ZEV::IOException&) {
    caughtAsIO = true;
  } catch (const ZEV::ApplicationException& e) {
    EXPECT_STREQ("LOCALFILEACCESSDENIEDEXCEPTION", e.what());
  }
  EXPECT_FALSE(caughtAsIO);
}

}  // namespace
