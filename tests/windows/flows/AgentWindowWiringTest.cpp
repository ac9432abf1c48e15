// The window flows as the agent wires them: the bootstrapper hands them to the UI controller
// and the what's-new opener to the application manager; the UI controller forwards the
// session's calls; the tray's debug rows and menu command reach them through the tray's
// services.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "agent/Bootstrapper.h"
#include "agent/QtMainLoop.h"
#include "agent/SyncAppManager.h"
#include "agent/UIController.h"
#include "agent/tray/MenuCommands.h"
#include "agent/tray/UIControllerTrayServices.h"
#include "foundation/IMainLoop.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "windows/flows/WindowFlowsTestSupport.h"

namespace {

TEST(AgentWindowWiring, TheControllerTheMenuAndTheManagerReachTheFlows) {
  ZEVTest::TestApplication();
  ZEV::IMainLoop::Install(boost::make_shared<ZEV::QtMainLoop>());
  const auto services = boost::make_shared<ZEVTest::FakeFlowServices>();
  const auto flows = boost::make_shared<ZEV::AgentWindowFlows>(services);
  ZEV::UIController::Parts parts;
  parts.alerts = boost::make_shared<ZEVTest::RecordingAlerts>();
  parts.windowFlows = flows;
  ZEV::Bootstrapper bootstrapper(parts);
  bootstrapper.StartApplication();
  const boost::shared_ptr<ZEV::UIController> ui = ZEV::UIController::Instance();
  ASSERT_TRUE(ui);

  // The first sign-in, as the login bridge and the session report it.
  ui->LoginWindowClosed();
  ASSERT_NE(nullptr, flows->selectiveSyncWindow());
  EXPECT_EQ(0, flows->selectiveSyncWindow()->state());
  ui->LWVSetupComplete();
  EXPECT_EQ(1, flows->selectiveSyncWindow()->state());

  // The debug rows.
  ZEV::MenuCommands commands(boost::make_shared<ZEV::UIControllerTrayServices>());
  const struct {
    const char* row;
    int state;
  } rows[] = {{"showInitialWindow", 1}, {"showSelectMenuWindow", 2}, {"showNewFolderWindow", 3}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.row);
    ASSERT_TRUE(commands.Run(QString::fromLatin1(row.row)));
    ASSERT_NE(nullptr, flows->debugSelectiveSyncWindow());
    EXPECT_EQ(row.state, flows->debugSelectiveSyncWindow()->state());
    EXPECT_TRUE(flows->debugSelectiveSyncWindow()->isVisible());
  }

  // The menu's folder choice raises the window already open.
  ZEV::SelectiveSyncWindowController* choice = flows->selectiveSyncWindow();
  ASSERT_TRUE(commands.Run(QStringLiteral("showSelectFolderToSync")));
  EXPECT_EQ(choice, flows->selectiveSyncWindow());

  // The what's-new page of a user who has seen the tutorial.
  const auto preferences = ZEV::IPreferences::Instance();
  preferences->SetSetting(ZEV::HASSEENTUTORIAL, true);
  preferences->SetSetting(ZEV::DONTSHOWWHATSNEW, false);
  ZEV::AppManager()->ShowWhatsNewPage();
  ASSERT_NE(nullptr, flows->whatsNewWindow());
  EXPECT_TRUE(flows->whatsNewWindow()->isVisible());

  flows->CloseWindows();
  ZEVTest::DeleteReleasedWindows();
  bootstrapper.ShutdownApplication();
  ZEV::IMainLoop::Install(boost::shared_ptr<ZEV::IMainLoop>());
}

}  // namespace
