// The what's-new page offscreen with the real preference store: its box sets
// "DontShowWhatsNew" when ticked, however the page is closed, and leaves it alone otherwise.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <string>

#include "agent/AgentTestSupport.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "windows/whatsnew/WhatsNewWindowController.h"

namespace {

using ZEV::DONTSHOWWHATSNEW;

// "absent", "false" or "true".
std::string Stored() {
  const auto preferences = ZEV::IPreferences::Instance();
  // Asked first because GetBoolSetting returns its default of false for a missing key, which would
  // make "absent" look like "false".
  if (!preferences->SettingExists(DONTSHOWWHATSNEW)) {
    return "absent";
  }
  return preferences->GetBoolSetting(DONTSHOWWHATSNEW, false) ? "true" : "false";
}

TEST(WhatsNewWindowTest, TheBoxDecidesWhetherClosingStoresDontShow) {
  ZEVTest::TestApplication();
  // An unticked box must not write false: the "true" row stays "true" and the "absent" row stays
  // "absent". Each way of closing is tried both ticked and unticked.
  const struct {
    bool ticked;
    const char* closedBy;
    const char* before;
    const char* after;
  } rows[] = {
      {false, "button", "absent", "absent"},  {false, "close", "false", "false"},
      {false, "escape", "true", "true"},      {true, "button", "absent", "true"},
      {true, "close", "false", "true"},       {true, "escape", "absent", "true"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.ticked ? "ticked, " : "not ticked, ") + row.closedBy + ", " +
                 row.before);
    const auto preferences = ZEV::IPreferences::Instance();
    // The store outlives each row, so the key is cleared first. Otherwise the "true" left by the
    // third row would still be there for the fourth, which starts from "absent".
    preferences->DeleteSetting(DONTSHOWWHATSNEW);
    if (std::string(row.before) != "absent") {
      preferences->SetSetting(DONTSHOWWHATSNEW, std::string(row.before) == "true");
    }
    ZEV::WhatsNewWindowController window;
    window.run();
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Set in both cases, so the outcome doesn't depend on the state the box opens in.
    window.dontShowCheck()->setChecked(row.ticked);
    const std::string by = row.closedBy;
    if (by == "button") {
      window.closeButton()->click();
    } else if (by == "close") {
      window.close();
    } else {
      // The remaining value, "escape", goes to the window itself rather than to a focused control.
      QTest::keyClick(&window, Qt::Key_Escape);
    }
    EXPECT_FALSE(window.isVisible());
    // Read back through the preference store, after the page has closed.
    EXPECT_EQ(row.after, Stored());
  }
}

}  // namespace
