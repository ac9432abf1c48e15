// The application manager and the UI controller come up once, in order, answer the core's
// getters with the right texts at each stage, and quitting stops the UI controller twice
// without harm and leaves no thread behind.

#include <gtest/gtest.h>

#include <QTimer>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "agent/AgentTestSupport.h"
#include "agent/QtMainLoop.h"
#include "agent/SyncAppManager.h"
#include "agent/UIController.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "agent/Bootstrapper.h"
#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"
#include "foundation/IMainLoop.h"
#include "foundation/IPreferences.h"
#include "foundation/ISyncClientTest.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/XdgFolders.h"
#include "session/SessionServiceDoubles.h"
#include "support/FileContents.h"
#include "support/WaitFor.h"

namespace {

size_t ThreadCount() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++count;
  }
  return count;
}

// The text of the ApplicationException that fn throws; "" when it throws none.
template <typename Fn>
std::string ThrownText(Fn fn) {
  try {
    fn();
  } catch (const ZEV::ApplicationException& e) {
    return e.what();
  }
  return std::string();
}

class CountingTestService : public ZEV::ISyncClientTest {
 public:
  void PauseSync(unsigned, bool) override {}
  void EnableSync(unsigned, bool) override {}
  void IsSyncPaused(unsigned) override {}
  void SyncNotify(unsigned, bool) override {}
  void SyncNow(unsigned, bool) override {}
  void Shutdown(unsigned, bool) override {}
};

TEST(AgentLifecycle, ComesUpInOrderAnswersEachStageAndQuitsCleanly) {
  ZEVTest::TestApplication();
  ZEV::IMainLoop::Install(boost::make_shared<ZEV::QtMainLoop>());
  const size_t threadsBefore = ThreadCount();

  // No manager yet.
  EXPECT_EQ(ThrownText([] { ZEV::AppManager(); }), "Client application manager not available");

  // The manager, once.
  const boost::shared_ptr<ZEV::SyncAppManager> manager = ZEV::SyncAppManager::CreateAppManager();
  EXPECT_THROW(ZEV::SyncAppManager::CreateAppManager(), ZEV::ApplicationException);
  EXPECT_EQ(ZEV::AppManager(), manager);

  // Before the UI controller.
  EXPECT_EQ(ThrownText([&] { manager->GetSyncController(); }), "ZEV::UIController not available");
  EXPECT_EQ(ThrownText([&] { manager->GetSessionImpl(); }), "ZEV::ISession not available");
  EXPECT_FALSE(manager->GetUIController());
  EXPECT_EQ(ThrownText([] { ZEV::UIController::Managed(); }),
            "UIController requested before subsystem initialized");

  // The UI controller, once.
  ZEVTest::ServiceLog log;
  const auto factory = boost::make_shared<ZEVTest::TestServiceFactory>(log, false);
  const auto alerts = boost::make_shared<ZEVTest::RecordingAlerts>();
  ZEV::UIController::Parts parts;
  parts.alerts = alerts;
  parts.serviceFactory = factory;
  ZEV::UIController::CreateController(parts);
  const boost::shared_ptr<ZEV::UIController> ui = ZEV::UIController::Instance();
  ASSERT_TRUE(ui);
  try {
    ZEV::UIController::CreateController(parts);
    ADD_FAILURE() << "a second UI controller was made";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "UIControllerCommon has already been created.");
  }
  EXPECT_EQ(ZEV::UIController::Instance(), ui);

  // Before its Start.
  EXPECT_EQ(ThrownText([&] { manager->GetSyncController(); }), "ZEV::Session not available");
  EXPECT_FALSE(manager->GetSessionImpl());
  EXPECT_EQ(ZEV::UIController::Managed(), ui);

  // After its Start.
  ui->Start();
  ASSERT_TRUE(factory->controller);
  EXPECT_EQ(manager->GetSyncController(), factory->controller);
  EXPECT_EQ(manager->GetSessionImpl(), ui->GetSession());
  EXPECT_EQ(log.Count("controller:add ?"), 3)
      << "the notifications, the file manager's status cache, the tray";
  EXPECT_TRUE(alerts->shown.empty());

  // The workspace folder in the sidebar and the agent among the programs started at login,
  // each marked as done so that a later start leaves a user's removal alone.
  const boost::shared_ptr<ZEV::IPreferences> preferences = ZEV::IPreferences::Instance();
  EXPECT_TRUE(preferences->GetBoolSetting(L"hasInstalledSidebar", false));
  EXPECT_TRUE(preferences->GetBoolSetting(L"hasInstalledUserLoginItem", false));
  const std::string workspace =
      ZEV::WideToUTF8(manager->GetConfiguration()->GetWorkspaceUserFolderspec());
  const std::string config = ZEV::XdgFolders::ConfigHomeBytes();
  EXPECT_EQ(ZEVTest::ReadFile(config + "/gtk-3.0/bookmarks"),
            "file://" + workspace + " Tarnwick\n");
  const std::string autostart = ZEVTest::ReadFile(config + "/autostart/tarnwick.desktop");
  EXPECT_NE(autostart.find("\nName=Tarnwick Desktop App\n"), std::string::npos) << autostart;
  EXPECT_NE(autostart.find("\nExec=\"" + QCoreApplication::applicationFilePath().toStdString() +
                           "\"\n"),
            std::string::npos)
      << autostart;

  // The scripted-test service: not offered until provided, then made once.
  EXPECT_THROW(manager->GetSyncClientTest(), ZEV::MethodNotSupportedException);
  int made = 0;
  manager->SetSyncClientTestFactory([&made] {
    ++made;
    return boost::shared_ptr<ZEV::ISyncClientTest>(new CountingTestService);
  });
  const auto first = manager->GetSyncClientTest();
  EXPECT_EQ(manager->GetSyncClientTest(), first);
  EXPECT_EQ(made, 1);

  // Quit from the menu inside the event loop: the quit command stops the UI controller, then
  // termination stops it again.
  ZEV::Bootstrapper bootstrapper(parts);
  ZEV::ZEVLinuxAppDelegate delegate(bootstrapper, alerts);
  QTimer::singleShot(0, &delegate, [&delegate] { delegate.QuitApplicaiton(0); });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_EQ(log.Count("controller:stop"), 2);
  EXPECT_EQ(log.Count("controller:remove ?"), 6) << "the three listeners at each stop";
  EXPECT_FALSE(delegate.IsLoggedIn());

  // Process end: the session's threads end.
  ui->ShutdownAtExit();
  EXPECT_TRUE(ZEVTest::WaitFor([&] { return ThreadCount() <= threadsBefore; }))
      << ThreadCount() << " threads, " << threadsBefore << " before";
  ZEV::IMainLoop::Install(boost::shared_ptr<ZEV::IMainLoop>());
}

}  // namespace
