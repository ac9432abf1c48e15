// ctest-label: component
// The menus' version row as the running agent builds it: the delegate and its status item come
// up before the UI controller exists, so the number must not depend on the controller.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "agent/AgentTestSupport.h"
#include "agent/Bootstrapper.h"
#include "agent/UIController.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "agent/tray/StatusItem.h"
#include "agent/tray/VersionInfoView.h"

namespace {

TEST(VersionRow, NamesTheBuildInBothMenusBeforeTheControllerExists) {
  ZEVTest::TestApplication();
  if (ZEV::UIController::Instance()) {
    GTEST_SKIP() << "another test in this process made the controller; run with --source";
  }
  ZEV::UIController::Parts parts;
  parts.alerts = boost::make_shared<ZEVTest::RecordingAlerts>();
  ZEV::Bootstrapper bootstrapper(parts);
  ZEV::ZEVLinuxAppDelegate delegate(bootstrapper, parts.alerts);
  ZEV::StatusMenus& menus = delegate.GetStatusItem().Menus();
  EXPECT_EQ(menus.versionInfoView->Text().toStdString(), "Version " ZEV_VERSION);
  EXPECT_EQ(menus.loggedOutVersionInfoView->Text().toStdString(), "Version " ZEV_VERSION);
}

}  // namespace
