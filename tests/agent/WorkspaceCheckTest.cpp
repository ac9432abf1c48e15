// The workspace check at launch: which statuses create folders, which ask the user, and what
// "Yes" and "No" do; a folder that cannot be made ends the launch with an alert and status 1.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <functional>

#include "agent/AgentTestSupport.h"
#include "agent/Bootstrapper.h"
#include "agent/UIController.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"
#include "foundation/IConfiguration.h"
#include "foundation/IPreferences.h"
#include "foundation/TextUtils.h"
#include "support/FileContents.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

// The paths of the two workspace folders under a temporary home. Building a Layout only composes
// the names; nothing exists on disk until a case's setup makes it.
struct Layout {
  explicit Layout(const ZEVTest::TempHome& home)
      : user(home.Sub("Tarnwick")), admin(home.Sub(".local/share/Tarnwick")) {}
  std::string Database(const std::wstring& name) const {
    return admin + "/" + ZEV::WideToUTF8(name);
  }
  // An empty list still creates the folder, which is how the cases get an administration folder
  // without databases. The files hold the text "db" and are not real SQLite databases.
  void MakeAdminWith(std::initializer_list<std::wstring> databases) const {
    fs::create_directories(admin);
    for (const std::wstring& name : databases) {
      ZEVTest::WriteFile(Database(name), "db");
    }
  }
  const std::string user;
  const std::string admin;
};

using ZEV::IConfiguration;

// One layout on disk with the status that belongs to it. The flexible value is stored as the
// FlexibleConfig preference, and asks tells whether the user has to be asked before the launch
// goes on.
struct Case {
  const char* name;
  std::function<void(const Layout&)> setup;
  bool flexible;
  int status;
  bool asks;
};

// The statuses 1 to 8 all occur. Status 5 occurs twice, since its outcome depends on the
// preference: flexible creates the missing folder silently, not flexible asks. Statuses 7 and 8
// ask even when flexible. The table is built on the first call, so the file name functions run
// then and not during static initialization.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"nothing", [](const Layout&) {}, true, 1, false},
      {"empty workspace folder", [](const Layout& l) { fs::create_directories(l.user); }, true,
       5, false},
      {"both folders empty",
       [](const Layout& l) {
         fs::create_directories(l.user);
         l.MakeAdminWith({});
       },
       true, 2, false},
      {"complete",
       [](const Layout& l) {
         fs::create_directories(l.user);
         l.MakeAdminWith({IConfiguration::ServerHierarchyDatabaseFilename(),
                          IConfiguration::SynchronizationDatabaseFilename(),
                          IConfiguration::SynchronizationIDDatabaseFilename()});
       },
       true, 3, false},
      {"sync state without its ID map",
       [](const Layout& l) {
         fs::create_directories(l.user);
         l.MakeAdminWith({IConfiguration::SynchronizationDatabaseFilename()});
       },
       true, 7, true},
      {"administration folder only", [](const Layout& l) { l.MakeAdminWith({}); }, true, 8,
       true},
      {"files but no databases, not flexible",
       [](const Layout& l) {
         fs::create_directories(l.user);
         ZEVTest::WriteFile(l.user + "/a.txt", "a");
         l.MakeAdminWith({});
       },
       false, 4, true},
      {"empty workspace folder, not flexible",
       [](const Layout& l) { fs::create_directories(l.user); }, false, 5, true},
      {"some databases, not flexible",
       [](const Layout& l) {
         fs::create_directories(l.user);
         l.MakeAdminWith({IConfiguration::ServerHierarchyDatabaseFilename()});
       },
       false, 6, true},
  };
  return cases;
}

class WorkspaceCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { ZEVTest::TestApplication(); }

  // Makes a fresh recorder, so that its list of shown alerts starts empty for each case. The
  // fixture keeps ownership and the returned pointer is valid until the next call. It has to run
  // before Parts(), which takes whatever alerts_ holds at that time.
  ZEVTest::RecordingAlerts* NewAlerts(bool answer) {
    alerts_ = boost::make_shared<ZEVTest::RecordingAlerts>();
    alerts_->repairAnswer = answer;
    return alerts_.get();
  }
  ZEV::UIController::Parts Parts() {
    ZEV::UIController::Parts parts;
    parts.alerts = alerts_;
    return parts;
  }

  boost::shared_ptr<ZEVTest::RecordingAlerts> alerts_;
};

TEST_F(WorkspaceCheckTest, AcceptableStatusesCreateWhatIsMissingAndOthersAskBeforeAnything) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ZEVTest::TempHome home;
    const Layout layout(home);
    ZEV::IPreferences::Instance()->SetSetting(L"FlexibleConfig", c.flexible);
    c.setup(layout);
    // Taken after the setup and before the check, so that the folders the setup made can be told
    // from those the check creates.
    const bool userBefore = fs::exists(layout.user);
    const bool adminBefore = fs::exists(layout.admin);
    // The layouts match their statuses; the status is passed as the launch passes it.
    const int status = c.status;

    ZEVTest::RecordingAlerts* alerts = NewAlerts(false);
    ZEV::Bootstrapper bootstrapper(Parts());
    ZEV::ZEVLinuxAppDelegate delegate(bootstrapper, alerts_);
    const bool goOn = delegate.canContinueAfterWorkspaceProblemOnStartup(status);

    // The recorder answers "No", so a case that asks must stop the launch, while one that doesn't
    // ask must go on.
    EXPECT_EQ(goOn, !c.asks);
    // Comparing the whole list also rules out a second question and any other alert.
    EXPECT_EQ(alerts->shown, c.asks ? std::vector<std::string>{"repair"}
                                    : std::vector<std::string>{});
    if (c.asks) {
      // "No": nothing on disk changes.
      EXPECT_EQ(fs::exists(layout.user), userBefore);
      EXPECT_EQ(fs::exists(layout.admin), adminBefore);
    } else {
      EXPECT_TRUE(fs::is_directory(layout.user));
      EXPECT_TRUE(fs::is_directory(layout.admin));
      // 1 creates both folders, 5 the administration folder, 2 and 3 nothing.
      EXPECT_EQ(userBefore, c.status != 1);
      // Together with the directory checks above, this shows which folder was created. With status
      // 5, for example, the user folder was there before and the administration folder was not, so
      // the check must have made the latter.
      EXPECT_EQ(adminBefore, c.status == 2 || c.status == 3);
      // Only a folder made by the check itself has to be limited to its owner (mode 0700); one
      // made by the setup has the default permissions.
      if (!adminBefore) {
        // It holds the databases that name the user's files.
        EXPECT_EQ(fs::status(layout.admin).permissions(), fs::perms::owner_all);
      }
    }
  }
  // The preferences are reached through a shared instance, so the last case's value would
  // otherwise carry over to later tests.
  ZEV::IPreferences::Instance()->DeleteSetting(L"FlexibleConfig");
}

// Runs the five asking cases again with the answer "Yes", after which both folders must exist
// whatever the setup had left out.
TEST_F(WorkspaceCheckTest, YesDeletesTheAdministrationFolderAndRecreatesBoth) {
  for (const Case& c : Cases()) {
    if (!c.asks) {
      continue;
    }
    SCOPED_TRACE(c.name);
    ZEVTest::TempHome home;
    const Layout layout(home);
    ZEV::IPreferences::Instance()->SetSetting(L"FlexibleConfig", c.flexible);
    c.setup(layout);
    // Adds one more database, so that the emptiness check below also covers a file that no setup
    // creates. The status 5 case has no administration folder and so nothing to plant.
    if (fs::exists(layout.admin)) {
      ZEVTest::WriteFile(layout.Database(IConfiguration::LWVDatabaseFilename()), "lwv");
    }
    NewAlerts(true);
    ZEV::Bootstrapper bootstrapper(Parts());
    ZEV::ZEVLinuxAppDelegate delegate(bootstrapper, alerts_);

    EXPECT_TRUE(delegate.canContinueAfterWorkspaceProblemOnStartup(c.status));
    EXPECT_TRUE(fs::is_directory(layout.user));
    ASSERT_TRUE(fs::is_directory(layout.admin));
    // Existence alone would not tell a recreated folder from one left as it was; being empty does.
    EXPECT_TRUE(fs::is_empty(layout.admin)) << "the databases went with the old folder";
    EXPECT_EQ(fs::status(layout.admin).permissions(), fs::perms::owner_all);
  }
  ZEV::IPreferences::Instance()->DeleteSetting(L"FlexibleConfig");
}

// Goes through the whole launch instead of passing a status, so the check has to recognize the
// layout by itself.
TEST_F(WorkspaceCheckTest, NoQuitsTheLaunchBeforeAnyServiceStarts) {
  ZEVTest::TempHome home;
  const Layout layout(home);
  layout.MakeAdminWith({});  // status 8
  NewAlerts(false);
  ZEV::Bootstrapper bootstrapper(Parts());
  ZEV::ZEVLinuxAppDelegate delegate(bootstrapper, alerts_);

  EXPECT_FALSE(delegate.applicationDidFinishLaunching());
  EXPECT_TRUE(delegate.QuitRequested());
  // A refusal by the user is an ordinary end, unlike the folder failure in the next test, which
  // exits with 1.
  EXPECT_EQ(delegate.ExitStatus(), 0);
  EXPECT_THROW(ZEV::AppManager(), ZEV::ApplicationException);
  EXPECT_FALSE(ZEV::UIController::Instance());
  EXPECT_FALSE(fs::exists(layout.user));
}

TEST_F(WorkspaceCheckTest, AFolderThatCannotBeMadeEndsTheLaunchWithItsNameAndReason) {
  ZEVTest::TempHome home;
  const Layout layout(home);
  // A regular file at the folder's path makes it impossible to create the directory there.
  ZEVTest::WriteFile(layout.user, "a file where the workspace folder belongs");
  NewAlerts(false);
  ZEV::Bootstrapper bootstrapper(Parts());
  ZEV::ZEVLinuxAppDelegate delegate(bootstrapper, alerts_);

  EXPECT_FALSE(delegate.applicationDidFinishLaunching());
  // The failure alert is the only one: the user is not asked about a repair first.
  EXPECT_EQ(alerts_->shown, std::vector<std::string>{"failure"});
  EXPECT_EQ(ZEV::WideToUTF8(alerts_->failureFolder), layout.user);
  // Only the presence of a reason is checked, not its wording.
  EXPECT_FALSE(alerts_->failureReason.empty());
  EXPECT_EQ(delegate.ExitStatus(), 1);
  EXPECT_THROW(ZEV::AppManager(), ZEV::ApplicationException);
  // The file in the way must survive with its content; the launch may not delete it to make room.
  EXPECT_EQ(ZEVTest::ReadFile(layout.user), "a file where the workspace folder belongs");
}

}  // namespace
