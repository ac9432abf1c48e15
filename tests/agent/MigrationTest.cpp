// Moving an installation of the former agent over at launch: which folders move, when the
// former preferences, autostart entry and sidebar bookmark follow, and a failed move that
// ends the launch with an alert and status 1, completed by the next launch.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "agent/AgentTestSupport.h"
#include "agent/Bootstrapper.h"
#include "agent/LinuxMigration.h"
#include "agent/UIController.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "foundation/AppManagerBase.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/TextUtils.h"
#include "session/Session.h"
#include "session/SessionServiceDoubles.h"
#include "support/FileContents.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;

// The four folders of the two generations, the former agent's preferences and its desktop
// entries, all in one temporary home.
struct MigrationHome {
  explicit MigrationHome(const ZEVTest::TempHome& home)
      : formerUser(home.Sub("Quillmore")),
        formerAdmin(home.Sub(".local/share/Quillmore")),
        user(home.Sub("Tarnwick")),
        admin(home.Sub(".local/share/Tarnwick")),
        formerPreferences(home.Sub(".config/Quillmore/preferences.json")),
        bookmarks(home.Sub(".config/gtk-3.0/bookmarks")),
        autostart(home.Sub(".config/autostart/quillmore.desktop")) {}

  // A folder with one file that tells where it was made.
  static void Make(const std::string& folder) {
    fs::create_directories(folder);
    ZEVTest::WriteFile(folder + "/made-as", folder);
  }
  void FormerAgentSettings() const {
    fs::create_directories(fs::path(formerPreferences).parent_path());
    ZEVTest::WriteFile(formerPreferences,
                       "{\"Username\": \"ann@example.org\", \"SyncPaused\": \"true\", "
                       "\"hasInstalledSidebar\": \"true\", "
                       "\"hasInstalledUserLoginItem\": \"true\"}");
    fs::create_directories(fs::path(bookmarks).parent_path());
    ZEVTest::WriteFile(bookmarks, "file:///srv/music Music\nfile://" + formerUser +
                                      " Quillmore\n");
    fs::create_directories(fs::path(autostart).parent_path());
    ZEVTest::WriteFile(autostart, "[Desktop Entry]\nType=Application\n"
                                  "Name=Quillmore Desktop App\nExec=/opt/quillmore/agent\n");
  }

  const std::string formerUser, formerAdmin, user, admin;
  const std::string formerPreferences, bookmarks, autostart;
};

const wchar_t* const kCopiedKeys[] = {L"Username", L"SyncPaused", L"hasInstalledSidebar",
                                      L"hasInstalledUserLoginItem"};

void ForgetCopiedKeys() {
  for (const wchar_t* key : kCopiedKeys) {
    ZEV::IPreferences::Instance()->DeleteSetting(key);
  }
}

TEST(Migration, MovesOnlyWhatTheFormerLayoutHasAloneAndThenItsSettings) {
  struct Case {
    const char* name;
    std::vector<const std::string MigrationHome::*> before;  // folders that exist
    std::vector<const std::string MigrationHome::*> moved;   // former folders that move
  };
  using L = MigrationHome;
  const Case cases[] = {
      {"no former folders", {&L::user, &L::admin}, {}},
      {"nothing at all", {}, {}},
      {"both administration folders", {&L::formerAdmin, &L::admin, &L::user}, {}},
      {"both administration folders, former user folder only",
       {&L::formerAdmin, &L::admin, &L::formerUser},
       {&L::formerUser}},
      {"only the former user folder", {&L::formerUser}, {&L::formerUser}},
      {"the whole former layout",
       {&L::formerUser, &L::formerAdmin},
       {&L::formerUser, &L::formerAdmin}},
      {"both user folders, former administration folder only",
       {&L::formerUser, &L::user, &L::formerAdmin},
       {&L::formerAdmin}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZEVTest::TempHome home;
    const MigrationHome layout(home);
    ForgetCopiedKeys();
    layout.FormerAgentSettings();
    for (const auto folder : c.before) {
      MigrationHome::Make(layout.*folder);
    }
    const std::string bookmarksBefore = ZEVTest::ReadFile(layout.bookmarks);

    ZEV::LinuxMigration migration;
    EXPECT_TRUE(migration.CheckForMigration());

    const auto current = [&](const std::string MigrationHome::*former) {
      return former == &MigrationHome::formerUser ? layout.user : layout.admin;
    };
    for (const auto folder : c.before) {
      const bool moves = std::find(c.moved.begin(), c.moved.end(), folder) != c.moved.end();
      EXPECT_EQ(fs::exists(layout.*folder), !moves) << layout.*folder;
      if (moves) {
        EXPECT_EQ(ZEVTest::ReadFile(current(folder) + "/made-as"), layout.*folder);
      } else {
        EXPECT_EQ(ZEVTest::ReadFile(layout.*folder + "/made-as"), layout.*folder);
      }
    }

    const boost::shared_ptr<ZEV::IPreferences> preferences = ZEV::IPreferences::Instance();
    if (c.moved.empty()) {
      EXPECT_TRUE(fs::exists(layout.formerPreferences));
      EXPECT_FALSE(preferences->SettingExists(L"Username"));
      EXPECT_EQ(ZEVTest::ReadFile(layout.bookmarks), bookmarksBefore);
      EXPECT_TRUE(fs::exists(layout.autostart));
    } else {
      // Copied key by key, then the former file goes; the former entries go with their
      // "installed" marks, so that the start adds the current ones.
      EXPECT_FALSE(fs::exists(layout.formerPreferences));
      EXPECT_EQ(preferences->GetStringSetting(L"Username", L""), L"ann@example.org");
      EXPECT_TRUE(preferences->GetBoolSetting(L"SyncPaused", false));
      EXPECT_FALSE(preferences->SettingExists(L"hasInstalledSidebar"));
      EXPECT_FALSE(preferences->SettingExists(L"hasInstalledUserLoginItem"));
      EXPECT_EQ(ZEVTest::ReadFile(layout.bookmarks), "file:///srv/music Music\n");
      EXPECT_FALSE(fs::exists(layout.autostart));
    }
  }
  ForgetCopiedKeys();
}

TEST(Migration, FormerEntriesTheUserRemovedLeaveTheirMarksAndAMissingFileCopiesNothing) {
  ZEVTest::TempHome home;
  const MigrationHome layout(home);
  ForgetCopiedKeys();
  layout.FormerAgentSettings();
  fs::remove(layout.autostart);
  fs::remove(layout.bookmarks);
  MigrationHome::Make(layout.formerUser);

  ZEV::LinuxMigration migration;
  EXPECT_TRUE(migration.CheckForMigration());
  const boost::shared_ptr<ZEV::IPreferences> preferences = ZEV::IPreferences::Instance();
  EXPECT_TRUE(preferences->GetBoolSetting(L"hasInstalledUserLoginItem", false));
  EXPECT_TRUE(preferences->GetBoolSetting(L"hasInstalledSidebar", false));

  // A second former folder appears later: it moves, and without a former preference file
  // nothing is copied and nothing fails.
  ForgetCopiedKeys();
  MigrationHome::Make(layout.formerAdmin);
  EXPECT_TRUE(migration.CheckForMigration());
  EXPECT_TRUE(fs::exists(layout.admin + "/made-as"));
  EXPECT_FALSE(preferences->SettingExists(L"Username"));
  ForgetCopiedKeys();
}

TEST(Migration, AFailedMoveEndsTheLaunchWithTheFolderAndReasonThenStatusOne) {
  ZEVTest::TestApplication();
  ZEVTest::TempHome home;
  const MigrationHome layout(home);
  ForgetCopiedKeys();
  MigrationHome::Make(layout.formerAdmin);
  MigrationHome::Make(layout.formerUser);
  ZEVTest::WriteFile(layout.user, "a file where the workspace folder belongs");
  const auto alerts = boost::make_shared<ZEVTest::RecordingAlerts>();
  ZEV::UIController::Parts parts;
  parts.alerts = alerts;
  ZEV::Bootstrapper bootstrapper(parts);
  ZEV::ZEVLinuxAppDelegate delegate(bootstrapper, alerts);

  EXPECT_FALSE(delegate.applicationDidFinishLaunching());

  EXPECT_EQ(alerts->shown, std::vector<std::string>{"failure"});
  EXPECT_EQ(ZEV::WideToUTF8(alerts->failureFolder), layout.formerUser);
  const std::string reason = ZEV::WideToUTF8(alerts->failureReason);
  EXPECT_NE(reason.find(layout.user), std::string::npos) << reason;
  EXPECT_NE(reason.find("File exists"), std::string::npos) << reason;
  EXPECT_TRUE(delegate.QuitRequested());
  EXPECT_EQ(delegate.ExitStatus(), 1);
  EXPECT_THROW(ZEV::AppManager(), ZEV::ApplicationException);
  // Nothing is lost: the workspace stays where it was, the file in the way too, and the
  // administration folder that did move is where the next launch looks for it.
  EXPECT_EQ(ZEVTest::ReadFile(layout.formerUser + "/made-as"), layout.formerUser);
  EXPECT_EQ(ZEVTest::ReadFile(layout.user), "a file where the workspace folder belongs");
  EXPECT_EQ(ZEVTest::ReadFile(layout.admin + "/made-as"), layout.formerAdmin);
}

// The first launch moved the administration folder and then could not move the workspace
// folder. The next one finds the current administration folder without its workspace folder:
// it must finish the move, not offer to repair (which would delete the moved databases and
// leave the former workspace behind for good).
TEST(Migration, TheLaunchAfterOneCutShortCompletesTheMoveAndItsSettings) {
  ZEVTest::TestApplication();
  ZEVTest::TempHome home;
  const MigrationHome layout(home);
  ForgetCopiedKeys();
  layout.FormerAgentSettings();
  MigrationHome::Make(layout.formerAdmin);
  MigrationHome::Make(layout.formerUser);
  ZEVTest::WriteFile(layout.formerUser + "/report.txt", "the user's own file");
  ZEVTest::WriteFile(layout.user, "a file where the workspace folder belongs");
  const auto alerts = boost::make_shared<ZEVTest::RecordingAlerts>();
  // A repair, if one is offered, is accepted: that is what loses the databases.
  alerts->repairAnswer = true;
  ZEVTest::ServiceLog log;
  ZEV::UIController::Parts parts;
  parts.alerts = alerts;
  parts.serviceFactory = boost::make_shared<ZEVTest::TestServiceFactory>(log, false);
  {
    ZEV::Bootstrapper first(parts);
    ZEV::ZEVLinuxAppDelegate delegate(first, alerts);
    ASSERT_FALSE(delegate.applicationDidFinishLaunching());
    ASSERT_EQ(alerts->shown, std::vector<std::string>{"failure"});
    ASSERT_TRUE(fs::exists(layout.admin + "/made-as"));
  }
  // The user moves the file out of the way and starts the agent again. No server is set, so
  // the start ends after its folders.
  fs::remove(layout.user);
  alerts->shown.clear();
  ZEV::IPreferences::Instance()->SetSetting(ZEV::Session::kWsServerBaseKey, L"");
  ZEV::Bootstrapper second(parts);
  ZEV::ZEVLinuxAppDelegate delegate(second, alerts);

  EXPECT_TRUE(delegate.applicationDidFinishLaunching());

  EXPECT_EQ(alerts->shown, std::vector<std::string>{"misconfigured"});
  EXPECT_FALSE(delegate.QuitRequested());
  EXPECT_FALSE(fs::exists(layout.formerUser));
  EXPECT_EQ(ZEVTest::ReadFile(layout.user + "/made-as"), layout.formerUser);
  EXPECT_EQ(ZEVTest::ReadFile(layout.user + "/report.txt"), "the user's own file");
  EXPECT_EQ(ZEVTest::ReadFile(layout.admin + "/made-as"), layout.formerAdmin)
      << "the moved databases are kept";
  // The settings follow once the last folder has moved.
  const boost::shared_ptr<ZEV::IPreferences> preferences = ZEV::IPreferences::Instance();
  EXPECT_FALSE(fs::exists(layout.formerPreferences));
  EXPECT_EQ(preferences->GetStringSetting(L"Username", L""), L"ann@example.org");
  EXPECT_FALSE(fs::exists(layout.autostart));

  second.ShutdownApplication();
  preferences->DeleteSetting(ZEV::Session::kWsServerBaseKey);
  ForgetCopiedKeys();
}

}  // namespace
