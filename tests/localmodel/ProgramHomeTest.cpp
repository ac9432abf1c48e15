// The temporary home every test program runs in, as seen by what a test file
// makes while the program loads.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/IPreferences.h"
#include "localdb/records/FolderInformation.h"
#include "platform/settings/LinuxPreferences.h"

namespace {

// A folder record reads the workspace ID from the preferences as it is made:
// made at load time, it opens the process-wide store before any test runs.
const ZEV::FolderInformation kMadeWhileLoading;

TEST(ProgramHomeTest, RecordsMadeWhileLoadingReadThePreferencesOfTheTemporaryHome) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(nullptr, home);
  EXPECT_NE(std::string::npos, std::string(home).find("tarnwick-home-")) << home;
  auto* preferences = dynamic_cast<ZEV::LinuxPreferences*>(ZEV::IPreferences::Instance().get());
  ASSERT_NE(nullptr, preferences);
  EXPECT_EQ(std::string(home) + "/.config/Tarnwick/preferences.json",
            preferences->SettingsPath());
}

}  // namespace
