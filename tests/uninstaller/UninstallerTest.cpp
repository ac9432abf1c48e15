// ctest-label: component
// The uninstaller in a temporary home: what goes, what stays, the workspace backup names, the
// account's secrets in the Secret Service and the owner-only file, and the running agent.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "uninstaller/FakeAgent.h"
#include "uninstaller/UninstallTestHome.h"

namespace {

using ZEVTest::FakeAgent;
using ZEVTest::ReadFile;
using ZEVTest::ScriptedAlerts;
using ZEVTest::UninstallTestHome;
namespace fs = std::filesystem;

TEST(Uninstaller, RemovesWhatTheAgentLeftAndKeepsTheUsersFiles) {
  UninstallTestHome t;
  t.Install();
  const std::wstring account = L"J\u00f6rg \u738b@example.com";
  t.Settings("J\u00f6rg \u738b@example.com");
  t.StoreSecrets(account);
  const std::string workspace = t.home.Sub("Tarnwick");
  const std::string kept = "file://" + t.home.Sub("Music") +
                           " Music\nfile://%ZZ Tarnwick\nfile://" + workspace + "/Docs Docs\n";
  t.Write(t.places.bookmarksFile, "file://" + workspace + " Tarnwick\n" + kept);
  const std::string autostart = t.places.autostartFolder;
  t.Write(autostart + "/tarnwick.desktop",
          "[Desktop Entry]\nType=Application\nName=Tarnwick Desktop App\nExec=\"" +
              t.places.program + "\"\n");
  const std::string other = "[Desktop Entry]\nName=Other\nExec=\"" + t.places.program + "-old\"\n";
  t.Write(autostart + "/other.desktop", other);
  // Broken quoting: which program this entry starts cannot be read.
  const std::string broken = "[Desktop Entry]\nName=Tarnwick\nExec=\"" + t.places.program + "\n";
  t.Write(autostart + "/broken.desktop", broken);
  // A link inside the administration folder to a folder of the user's.
  t.Write(t.home.Sub("Elsewhere/keep.txt"), "kept");
  fs::create_directory_symlink(t.home.Sub("Elsewhere"), t.places.adminFolder + "/linked");
  ScriptedAlerts alerts;

  EXPECT_TRUE(t.Make(alerts).uninstall());

  EXPECT_EQ(alerts.Asked(), 0u) << "no agent runs: no alert";
  EXPECT_EQ(t.Secrets(account), t.keychains.size() == 2 ? "Secret Service:;file:;" : "file:;");
  EXPECT_EQ(ReadFile(t.places.bookmarksFile), kept);
  EXPECT_FALSE(fs::exists(autostart + "/tarnwick.desktop"));
  EXPECT_EQ(ReadFile(autostart + "/other.desktop"), other);
  EXPECT_EQ(ReadFile(autostart + "/broken.desktop"), broken);
  EXPECT_EQ(ReadFile(t.home.Sub(".local/share/Trash/files/tarnwick_nautilus.py")),
            "__version__ = \"1.0\"\n");
  EXPECT_FALSE(fs::exists(t.places.extensionFile));
  EXPECT_FALSE(fs::exists(t.places.settingsFile));
  EXPECT_FALSE(fs::exists(fs::symlink_status(t.places.adminFolder)));
  EXPECT_EQ(ReadFile(t.home.Sub("Elsewhere/keep.txt")), "kept");
  EXPECT_FALSE(fs::exists(workspace));
  EXPECT_EQ(ReadFile(t.home.Sub("Tarnwick Backup/Docs/report.txt")), "the user's file");
  // The program, its logs and its cache stay.
  EXPECT_TRUE(fs::exists(t.places.program));
  EXPECT_EQ(ReadFile(t.home.Sub(".local/state/Tarnwick/log/Tarnwick.log")), "log");
  EXPECT_EQ(ReadFile(t.home.Sub(".cache/Tarnwick/tmp/part")), "cache");
}

// With XDG_DATA_HOME pointed at the home folder the administration folder is the workspace
// itself; a data folder may also hold it or lie inside it. The user's files must never go
// with it.
TEST(Uninstaller, AnAdministrationFolderThatMeetsTheWorkspaceIsNotRemoved) {
  struct Case {
    const char* label;
    const char* admin;     // the administration folder, below the home folder
    const char* database;  // where its database is left, below the home folder
  };
  const Case cases[] = {
      {"is the workspace", "Tarnwick", "Tarnwick Backup/localDB.sqlite"},
      {"is the workspace through a link", "link-to-workspace", "Tarnwick Backup/localDB.sqlite"},
      {"holds the workspace", "", "localDB.sqlite"},
      {"lies inside the workspace", "Tarnwick/.admin", "Tarnwick Backup/.admin/localDB.sqlite"},
      {"spelt with dots", "Elsewhere/../Tarnwick", "Tarnwick Backup/localDB.sqlite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UninstallTestHome t;
    t.places.adminFolder = t.home.Sub(c.admin);
    fs::create_directories(t.home.Sub("Elsewhere"));
    fs::create_directories(t.home.Sub("Tarnwick"));
    fs::create_directory_symlink(t.home.Sub("Tarnwick"), t.home.Sub("link-to-workspace"));
    t.Install();
    ScriptedAlerts alerts;

    EXPECT_TRUE(t.Make(alerts).uninstall());

    EXPECT_EQ(ReadFile(t.home.Sub("Tarnwick Backup/Docs/report.txt")), "the user's file");
    EXPECT_EQ(ReadFile(t.home.Sub(c.database)), "database");
  }
}

// A user installation's autostart entry starts the program through the "current" link, while
// the uninstaller knows it by its resolved path.
TEST(Uninstaller, AutostartEntryThroughTheCurrentLinkIsRemoved) {
  UninstallTestHome t;
  const std::string root = t.home.Sub(".local/share/tarnwick-app");
  t.Write(root + "/1.2.0/bin/tarnwick", "#!/bin/sh\n");
  fs::create_directory_symlink("1.2.0", root + "/current");
  t.places.program = root + "/1.2.0/bin/tarnwick";
  const std::string entry = t.places.autostartFolder + "/tarnwick.desktop";
  t.Write(entry, "[Desktop Entry]\nType=Application\nName=Tarnwick Desktop App\nExec=\"" + root +
                     "/current/bin/tarnwick\"\n");
  // Another program that only shares the folder stays.
  const std::string other = "[Desktop Entry]\nName=Other\nExec=\"" + root + "/current/bin\"\n";
  t.Write(t.places.autostartFolder + "/other.desktop", other);
  ScriptedAlerts alerts;

  EXPECT_TRUE(t.Make(alerts).uninstall());

  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(ReadFile(t.places.autostartFolder + "/other.desktop"), other);
}

// Users who keep their configuration under version control link the bookmarks file; the
// link, and the file it names, must survive the removal of the workspace's entry.
TEST(Uninstaller, BookmarksFileThatIsALinkIsWrittenThroughTheLink) {
  UninstallTestHome t;
  const std::string real = t.home.Sub("dotfiles/bookmarks");
  const std::string music = "file://" + t.home.Sub("Music") + " Music\n";
  t.Write(real, "file://" + t.home.Sub("Tarnwick") + " Tarnwick\n" + music);
  fs::create_directories(fs::path(t.places.bookmarksFile).parent_path());
  fs::create_symlink("../../dotfiles/bookmarks", t.places.bookmarksFile);
  ScriptedAlerts alerts;

  EXPECT_TRUE(t.Make(alerts).uninstall());

  ASSERT_TRUE(fs::is_symlink(t.places.bookmarksFile));
  EXPECT_EQ(fs::read_symlink(t.places.bookmarksFile), "../../dotfiles/bookmarks");
  EXPECT_EQ(ReadFile(real), music);
}

TEST(Uninstaller, AnEmptyOrAbsentAccountNameLeavesTheSecrets) {
  for (const char* username : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(username == nullptr ? "absent" : "empty");
    UninstallTestHome t;
    // Outside the administration folder, whose removal would take the file with it.
    t.places.secretsFile = t.home.Sub("secrets.json");
    t.keychains.back() = boost::make_shared<ZEV::FileKeychain>(t.places.secretsFile);
    t.Install();
    t.Settings(username);
    t.StoreSecrets(L"");
    t.StoreSecrets(L"User");
    const std::string before = t.Secrets(L"") + t.Secrets(L"User");
    ScriptedAlerts alerts;

    EXPECT_TRUE(t.Make(alerts).uninstall());

    EXPECT_EQ(t.Secrets(L"") + t.Secrets(L"User"), before);
    EXPECT_NE(before.find("file:TarnwickCorporateSignOn,Tarnwick,"), std::string::npos);
    for (const auto& keychain : t.keychains) {
      keychain->Remove(ZEV::kKeychainServiceTarnwick, L"");
      keychain->Remove(ZEV::kKeychainServiceCorporateSignOn, L"");
      keychain->Remove(ZEV::kKeychainServiceTarnwick, L"User");
      keychain->Remove(ZEV::kKeychainServiceCorporateSignOn, L"User");
    }
  }
}

TEST(Uninstaller, WorkspaceTakesTheFirstFreeBackupName) {
  struct Case {
    const char* label;
    std::vector<std::string> taken;  // backup names already there
    bool workspace;                  // whether ~/Tarnwick exists
    const char* expected;            // where the user's file ends up
  };
  std::vector<std::string> allTaken = {"Tarnwick Backup"};
  for (int n = 1; n <= 1000; ++n) {
    allTaken.push_back("Tarnwick Backup " + std::to_string(n));
  }
  const Case cases[] = {
      {"free", {}, true, "Tarnwick Backup"},
      {"backup present", {"Tarnwick Backup"}, true, "Tarnwick Backup 1"},
      {"two present", {"Tarnwick Backup", "Tarnwick Backup 1"}, true, "Tarnwick Backup 2"},
      {"all taken", allTaken, true, "Tarnwick"},
      {"no workspace", {}, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UninstallTestHome t;
    for (const std::string& name : c.taken) {
      t.Write(t.home.Sub(name + "/earlier.txt"), name);
    }
    if (c.workspace) {
      t.Write(t.home.Sub("Tarnwick/report.txt"), "the user's file");
    }
    ScriptedAlerts alerts;

    t.Make(alerts).backupToAvailableBackupName();

    for (const std::string& name : c.taken) {
      EXPECT_EQ(ReadFile(t.home.Sub(name + "/earlier.txt")), name);
    }
    if (c.expected != nullptr) {
      EXPECT_EQ(ReadFile(t.home.Sub(std::string(c.expected) + "/report.txt")), "the user's file");
    } else {
      EXPECT_FALSE(fs::exists(t.home.Sub("Tarnwick")));
      EXPECT_FALSE(fs::exists(t.home.Sub("Tarnwick Backup")));
    }
  }
}

TEST(Uninstaller, WorkspaceLinkIsRenamedAsALinkAndItsTargetStays) {
  UninstallTestHome t;
  t.Write(t.home.Sub("data/Tarnwick/report.txt"), "the user's file");
  fs::create_directory_symlink(t.home.Sub("data/Tarnwick"), t.home.Sub("Tarnwick"));
  ScriptedAlerts alerts;

  t.Make(alerts).backupToAvailableBackupName();

  EXPECT_FALSE(fs::exists(fs::symlink_status(t.home.Sub("Tarnwick"))));
  ASSERT_TRUE(fs::is_symlink(t.home.Sub("Tarnwick Backup")));
  EXPECT_EQ(fs::read_symlink(t.home.Sub("Tarnwick Backup")), t.home.Sub("data/Tarnwick"));
  EXPECT_EQ(ReadFile(t.home.Sub("data/Tarnwick/report.txt")), "the user's file");
}

TEST(Uninstaller, RunningAgentIsAskedToQuitOrLeftWithNothingChanged) {
  struct Case {
    const char* label;
    bool agentQuits;                 // whether the agent ends when asked
    std::vector<bool> answers;       // the user's answers to the alert (true: Continue)
    bool removed;                    // whether the removal ran
    size_t alerts;                   // how often the alert showed
    std::vector<std::string> lines;  // what the agent was sent
  };
  const Case cases[] = {
      {"cancel", true, {false}, false, 1, {"hello"}},
      {"quits within the second", true, {true}, true, 1, {"hello", "quit"}},
      {"stays, then cancel", false, {true, false}, false, 2, {"hello", "quit", "hello"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UninstallTestHome t;
    t.Install();
    t.Settings("someone@example.com");
    t.StoreSecrets(L"someone@example.com");
    FakeAgent agent(t.places.agentSocket, c.agentQuits);
    const auto before = t.Picture();
    ScriptedAlerts alerts(c.answers);

    EXPECT_EQ(t.Make(alerts).uninstall(), c.removed);

    EXPECT_EQ(alerts.Asked(), c.alerts);
    EXPECT_EQ(agent.Lines(), c.lines);
    if (c.removed) {
      EXPECT_FALSE(fs::exists(t.places.adminFolder));
      EXPECT_TRUE(fs::exists(t.home.Sub("Tarnwick Backup/Docs/report.txt")));
    } else {
      EXPECT_EQ(t.Picture(), before);
      EXPECT_NE(t.Secrets(L"someone@example.com").find("file:TarnwickCorporateSignOn,Tarnwick,"),
                std::string::npos);
    }
    for (const auto& keychain : t.keychains) {
      keychain->Remove(ZEV::kKeychainServiceTarnwick, L"someone@example.com");
      keychain->Remove(ZEV::kKeychainServiceCorporateSignOn, L"someone@example.com");
    }
  }
}

// The agent's instance lock tells that it runs even when its socket is gone (it may have lost
// it for a while): its settings must not be removed under it.
TEST(Uninstaller, AHeldInstanceLockCountsAsARunningAgentWithoutItsSocket) {
  struct Case {
    const char* label;
    bool held;                 // whether an agent holds the lock
    std::vector<bool> answers;  // the user's answers to the alert (true: Continue)
    bool removed;
    size_t alerts;
  };
  const Case cases[] = {
      {"held, cancel", true, {false}, false, 1},
      {"held, continue, then cancel", true, {true, false}, false, 2},
      {"left by an agent that ended", false, {}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UninstallTestHome t;
    t.Install();
    t.Settings("someone@example.com");
    const fs::path lock = fs::path(t.places.agentSocket).parent_path() / "agent.lock";
    fs::create_directories(lock.parent_path());
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    if (c.held) {
      ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    const auto before = t.Picture();
    ScriptedAlerts alerts(c.answers);

    EXPECT_EQ(t.Make(alerts).uninstall(), c.removed);

    EXPECT_EQ(alerts.Asked(), c.alerts);
    if (c.removed) {
      EXPECT_FALSE(fs::exists(t.places.settingsFile));
      EXPECT_FALSE(fs::exists(t.places.adminFolder));
    } else {
      EXPECT_EQ(t.Picture(), before);
    }
    ::close(fd);
  }
}

}  // namespace
