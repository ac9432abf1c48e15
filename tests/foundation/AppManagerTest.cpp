/*
 * Exercises the lookup of the current application manager, the services a manager offers, and the
 * workspace record. A scoped helper installs a manager for its own lifetime, and ZEV::AppManager()
 * returns that one or throws when none is present. The tests share this installed state, so a
 * manager must be gone when its test ends or the first test's expectation would break.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"
#include "foundation/IConfiguration.h"
#include "foundation/ISession.h"
#include "foundation/ISyncClientTest.h"
#include "foundation/ISynchronizationController.h"
#include "foundation/IUIController.h"
#include "foundation/TestAppManager.h"
#include "foundation/TextUtils.h"
#include "foundation/WorkspaceInformation.h"
#include "support/TempHome.h"

namespace {

TEST(AppManagerTest, NoManagerBeforeOneIsInstalled) {
  // A try block is used because the message is compared as well as the type. FAIL() returns from
  // the test if the call comes back normally.
  try {
    ZEV::AppManager();
    FAIL() << "no exception";
  } catch (const ZEV::ApplicationException& e) {
    EXPECT_STREQ("Client application manager not available", e.what());
  }
}

// The inner block ends the helper's lifetime early, so the last check runs with the manager
// already removed.
TEST(AppManagerTest, TheInstalledManagerIsReturnedUntilRemoved) {
  {
    ZEVTest::ScopedTestAppManager installed;
    EXPECT_EQ(installed.Get(), ZEV::AppManager());
    EXPECT_EQ(installed.Get(), ZEV::AppManager());
    EXPECT_EQ(installed.Get(), ZEV::AppManagerBase::Singleton());
    EXPECT_FALSE(ZEV::AppManager()->CheckAbortAllOperations());
  }
  EXPECT_THROW(ZEV::AppManager(), ZEV::ApplicationException);
}

TEST(AppManagerTest, ServicesTheBaseDoesNotProvideAreNotSupported) {
  ZEVTest::ScopedTestAppManager installed;
  ZEV::AppManagerBase& manager = *installed.Get();
  // The lambdas hold the manager by reference and run only in the loop below, where a call that
  // returns normally counts as a failure.
  const std::function<void()> calls[] = {
      [&] { manager.GetSessionImpl(); },        [&] { manager.GetSyncController(); },
      [&] { manager.GetUIController(); },       [&] { manager.GetSyncClientTest(); },
      [&] { manager.RebuildWorkspace(); },      [&] { manager.ShowWhatsNewPage(); },
      [&] { manager.GetSyncControllerImpl(); },
  };
  for (const auto& call : calls) {
    EXPECT_THROW(call(), ZEV::MethodNotSupportedException);
  }
  // Start-up and shut-down only log.
  manager.Startup();
  manager.Shutdown();
}

TEST(AppManagerTest, ConfigurationIsAvailableOnlyWithBothWorkspaceFolders) {
  // Declared before the manager, so it is destroyed after it.
  ZEVTest::TempHome home;
  ZEVTest::ScopedTestAppManager installed;
  // The same manager fails here and succeeds once the folders exist, so a failed lookup must not
  // be remembered.
  EXPECT_THROW(ZEV::AppManager()->GetConfiguration(), ZEV::ConfigurationException);

  const std::string admin = std::string(std::getenv("XDG_DATA_HOME")) + "/Tarnwick";
  std::filesystem::create_directories(admin);
  std::filesystem::create_directories(home.Path() + "/Tarnwick");
  const auto configuration = ZEV::AppManager()->GetConfiguration();
  ASSERT_TRUE(configuration);
  EXPECT_EQ(ZEV::UTF8ToWide(admin), configuration->GetWorkspaceAdminFolderspec());
  EXPECT_EQ(ZEV::UTF8ToWide(admin),
            ZEV::AppManager()->GetConfigurationImpl()->GetWorkspaceAdminFolderspec());
}

TEST(AppManagerTest, AManagerOverridesTheServicesItProvides) {
  // Session adds nothing, so the service name checked below is inherited from ISession.
  struct Session : ZEV::ISession {};
  struct Manager : ZEV::AppManagerBase {
    boost::shared_ptr<ZEV::ISession> GetSessionImpl() override { return session; }
    boost::shared_ptr<ZEV::ISession> session = boost::shared_ptr<ZEV::ISession>(new Session);
  };
  Manager manager;
  EXPECT_EQ(manager.session, manager.GetSessionImpl());
  EXPECT_EQ(L"Session service", manager.GetSessionImpl()->Service());
  EXPECT_THROW(manager.GetUIController(), ZEV::MethodNotSupportedException);
}

TEST(WorkspaceInformationTest, DefaultsAndCopies) {
  ZEV::WorkspaceInformation information;
  EXPECT_EQ(L"", information.GetWorkspaceID());
  EXPECT_EQ(L"0", information.GetStorageQuota());
  EXPECT_EQ(L"0", information.GetCurrentUsage());
  EXPECT_EQ(L"0", information.GetRevision());
  EXPECT_EQ(120000ul, information.GetSyncInterval());

  // Each value differs from its default, so a field missed in copying shows up, for example as
  // revision 0 instead of 42.
  information.SetWorkspaceID(L"ws-1");
  information.SetStorageQuota(L"1000");
  information.SetCurrentUsage(L"10");
  information.SetRevision(L"42");
  information.SetSyncInterval(60000);
  ZEV::WorkspaceInformation copy(information);
  // Going through a reference makes the next line a self-assignment, which must keep every field.
  ZEV::WorkspaceInformation& alias = copy;
  copy = alias;
  for (const ZEV::WorkspaceInformation* record : {&information, &copy}) {
    EXPECT_EQ(L"ws-1", record->GetWorkspaceID());
    EXPECT_EQ(L"1000", record->GetStorageQuota());
    EXPECT_EQ(L"10", record->GetCurrentUsage());
    EXPECT_EQ(L"42", record->GetRevision());
    EXPECT_EQ(60000ul, record->GetSyncInterval());
  }
}

}  // namespace
