// ctest-label: component
// The delta setting is process-wide: the first pass of the process follows
// "UseDeltasOnStartup", and each pass that gets through both updates reads "UseDeltas" for the
// passes after it. This program holds the process's first pass, so it has a test of its own.

#include <gtest/gtest.h>

#include "PassFixture.h"
#include "foundation/Exceptions.h"
#include "support/LogLines.h"

namespace ZEVTest {
namespace {

class DeltaSettingTest : public PassFixture {
 protected:
  void TearDown() override {
    ZEV::IPreferences::Instance()->DeleteSetting(L"UseDeltasOnStartup");
    ZEV::IPreferences::Instance()->DeleteSetting(L"UseDeltas");
    PassFixture::TearDown();
  }
  // The first entry of the journal that names a server update.
  std::string RemoteUpdate() {
    for (const std::string& entry : journal_.Entries()) {
      if (entry.rfind("remote Update", 0) == 0) {
        return entry;
      }
    }
    return "none";
  }
};

TEST_F(DeltaSettingTest, FirstPassFollowsTheStartupSettingLaterPassesTheLastRead) {
  SetPreference(L"UseDeltasOnStartup", false);
  SetPreference(L"UseDeltas", true);
  {
    SCOPED_TRACE("first pass");
    LogLines log;
    // A pass that ends before both updates are through leaves the setting as it was.
    script_.ThrowAt("local Update(full)", [] { throw ZEV::LocalFileIOException(5); });
    EXPECT_THROW(RunPass(false, true), ZEV::LocalFileIOException);
    EXPECT_EQ("remote Update(full)", RemoteUpdate());
    EXPECT_EQ(1u, log.Containing("Retrieving all workspace contents from server").size());
  }
  struct Row {
    const char* name;
    bool useDeltasBefore;  // "UseDeltas" while the pass runs, read for the next pass
    const char* update;
  };
  const Row rows[] = {
      {"second pass, still the startup setting", false, "remote Update(full)"},
      {"third pass, UseDeltas false read by the second", true, "remote Update(full)"},
      {"fourth pass, UseDeltas true read by the third", true, "remote Update(changes)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    journal_.Clear();
    SetPreference(L"UseDeltas", row.useDeltasBefore);
    EXPECT_TRUE(RunPass(false, true));
    EXPECT_EQ(row.update, RemoteUpdate());
  }
}

}  // namespace
}  // namespace ZEVTest
