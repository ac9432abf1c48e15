// The workspace rebuild on real SQLite files in WAL mode: what moves, what stays, the pause
// state afterwards, and the rollback when a move fails.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "agent/AgentTestSupport.h"
#include "agent/SyncAppManager.h"
#include "agent/UIController.h"
#include "agent/WorkspaceRebuild.h"
#include "foundation/FileSystem.h"
#include "foundation/IConfiguration.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/LinuxConfigurationEra2.h"
#include "session/SessionServiceDoubles.h"

namespace {

namespace fs = std::filesystem;

// A controller whose pause and pass state the test sets; counts pauses and resumptions.
class PausableController : public ZEV::ISessionSynchronizationController {
 public:
  void Start() override {}
  void Stop() override {}
  void Pause() override {
    ++pauses;
    paused = true;
  }
  // Pause and Resume only count and flip the flag, so a test can tell "never paused" from "paused
  // and resumed", which leave the same flag. The argument plays no part.
  void Resume(bool) override {
    ++resumes;
    paused = false;
  }
  bool IsRunning() override { return true; }
  bool IsPaused() override { return paused; }
  bool IsSynchronizing() override { return synchronizing; }
  void SynchronizeNow(bool) override {}
  void DeleteTempFiles() override {}
  void AddStatusListener(boost::shared_ptr<ZEV::IFileSynchronizationStatusListener>) override {}
  void RemoveStatusListener(boost::shared_ptr<ZEV::IFileSynchronizationStatusListener>) override {}
  bool SyncThreadShouldStop() override { return false; }

  // Atomic, so that the test can read and set them while another thread calls the controller.
  std::atomic<bool> paused{false}, synchronizing{false};
  std::atomic<int> pauses{0}, resumes{0};
};

// Keeps a pointer to the controller it hands out, which gives the tests a grip on the very object
// that the session uses.
class RebuildServiceFactory : public ZEVTest::TestServiceFactory {
 public:
  explicit RebuildServiceFactory(ZEVTest::ServiceLog& log) : TestServiceFactory(log, false) {}
  boost::shared_ptr<ZEV::ISessionSynchronizationController> CreateSynchronizationController(
      const boost::shared_ptr<ZEV::ISessionSynchronizationContext>&,
      const boost::shared_ptr<ZEV::Session>&) override {
    pausable = boost::make_shared<PausableController>();
    return pausable;
  }
  boost::shared_ptr<PausableController> pausable;
};

// A database in WAL mode whose -wal file stays after closing, as after a crash.
void MakeWalDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  // The ASSERT macros need a function returning void, and a failure leaves only this helper, not
  // the test that called it.
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  int persist = 1;
  // SQLite normally deletes the -wal file when the last connection closes. This setting keeps it,
  // and it has to be made before the close below.
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(42);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_TRUE(fs::exists(path + "-wal"));
}

// True only when the value 42 written by MakeWalDatabase comes back. A failed open, a missing
// table or an empty one leaves the value at 0. Opening read-only also keeps SQLite from creating a
// missing file.
bool DatabaseReadable(const std::string& path) {
  sqlite3* db = nullptr;
  int value = 0;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        db, "SELECT x FROM t;",
        [](void* out, int, char** values, char**) {
          *static_cast<int*>(out) = std::atoi(values[0]);
          // Zero lets the query continue; any other value would abort it.
          return 0;
        },
        &value, nullptr);
  }
  // SQLite may hand out a handle even when opening fails, so it is closed on both paths; closing a
  // null handle does nothing.
  sqlite3_close(db);
  return value == 42;
}

class WorkspaceRebuildTest : public ::testing::Test {
 protected:
  // Runs once for the suite: the application manager and the started controller are shared by all
  // its tests. The folders are created before either of them.
  static void SetUpTestSuite() {
    ZEVTest::TestApplication();
    ZEV::LinuxConfigurationEra2 configuration;
    fs::create_directories(ZEV::WideToUTF8(configuration.GetWorkspaceUserFolderspec()));
    fs::create_directories(ZEV::WideToUTF8(configuration.GetWorkspaceAdminFolderspec()));
    ZEV::SyncAppManager::CreateAppManager();
    factory_ = new RebuildServiceFactory(log_);
    ZEV::UIController::Parts parts;
    parts.alerts = boost::make_shared<ZEVTest::RecordingAlerts>();
    // The empty deleter leaves the factory alive when the controller lets go of it, since the
    // tests go on using factory_.
    parts.serviceFactory = boost::shared_ptr<ZEV::ISessionServiceFactory>(factory_, [](auto*) {});
    ZEV::UIController::CreateController(parts);
    ZEV::UIController::Instance()->Start();
  }

  // Brings the shared controller and the folder back to a known state. It relies on the suite's
  // start having made the synchronization controller, whose pointer it uses without a check. The
  // first test also calls it by hand between its cases.
  void SetUp() override {
    controller_ = factory_->pausable;
    controller_->paused = false;
    controller_->synchronizing = false;
    controller_->pauses = 0;
    controller_->resumes = 0;
    ZEV::LinuxConfigurationEra2 configuration;
    admin_ = ZEV::WideToUTF8(configuration.GetWorkspaceAdminFolderspec());
    for (const auto& entry : fs::directory_iterator(admin_)) {
      fs::remove_all(entry.path());
    }
    // The tests pick databases by position: 0 is the server hierarchy, 1 the synchronization
    // state, 2 its ID map and 3 the file jobs. The LWV database is kept apart because a rebuild
    // must leave it in place.
    databases_ = {admin_ + "/" + ZEV::WideToUTF8(ZEV::IConfiguration::ServerHierarchyDatabaseFilename()),
                  admin_ + "/" + ZEV::WideToUTF8(ZEV::IConfiguration::SynchronizationDatabaseFilename()),
                  admin_ + "/" + ZEV::WideToUTF8(ZEV::IConfiguration::SynchronizationIDDatabaseFilename()),
                  admin_ + "/" + ZEV::WideToUTF8(ZEV::IConfiguration::FileJobDatabaseFilename())};
    lwv_ = admin_ + "/" + ZEV::WideToUTF8(ZEV::IConfiguration::LWVDatabaseFilename());
  }

  // Every file of the database: its side files and itself.
  static std::vector<std::string> FilesOf(const std::string& database) {
    std::vector<std::string> files;
    // Takes the suffixes from the rebuild itself, so the test follows when that list changes.
    for (const std::wstring& suffix : ZEV::WorkspaceRebuild::FileSuffixes()) {
      files.push_back(database + ZEV::WideToUTF8(suffix));
    }
    return files;
  }
  bool AnyFileLeft(const std::string& database) {
    for (const std::string& file : FilesOf(database)) {
      if (fs::exists(file)) {
        return true;
      }
    }
    return false;
  }
  // Only the administration folder's own entries that the test made remain: no scratch folder.
  std::vector<std::string> AdminEntries() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(admin_)) {
      names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order; sorting makes the result predictable.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Static because the suite's setup is static and the factory keeps working with the log between
  // tests.
  static ZEVTest::ServiceLog log_;
  static RebuildServiceFactory* factory_;
  boost::shared_ptr<PausableController> controller_;
  std::string admin_;
  std::vector<std::string> databases_;
  std::string lwv_;
};

ZEVTest::ServiceLog WorkspaceRebuildTest::log_;
RebuildServiceFactory* WorkspaceRebuildTest::factory_ = nullptr;

TEST_F(WorkspaceRebuildTest, MovesThePresentDatabasesWithTheirSideFilesAndKeepsThePauseState) {
  struct Case {
    const char* name;
    bool pausedBefore;
    // Positions in databases_; those not listed are never created, so the rebuild has to cope with
    // absent files.
    std::vector<int> present;
  };
  const std::vector<Case> cases = {
      {"running, all four", false, {0, 1, 2, 3}},
      {"paused, two of four", true, {0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // GoogleTest calls SetUp only once per test, so the second case needs this call to lose the
    // first one's files and counts.
    SetUp();
    controller_->paused = c.pausedBefore;
    for (int i : c.present) {
      MakeWalDatabase(databases_[i]);
    }
    MakeWalDatabase(lwv_);

    EXPECT_TRUE(ZEV::AppManager()->RebuildWorkspace());

    for (const std::string& database : databases_) {
      EXPECT_FALSE(AnyFileLeft(database)) << database;
    }
    EXPECT_TRUE(DatabaseReadable(lwv_)) << "the workspace view is not touched";
    EXPECT_EQ(controller_->paused.load(), c.pausedBefore);
    // A running controller is paused once and resumed once. One that was already paused gets
    // neither call, and so stays as the user left it.
    EXPECT_EQ(controller_->pauses.load(), c.pausedBefore ? 0 : 1);
    EXPECT_EQ(controller_->resumes.load(), c.pausedBefore ? 0 : 1);
    for (const std::string& name : AdminEntries()) {
      // A search from position 0 that returns 0 means "starts with", so the side files of lwv.db
      // are accepted too.
      EXPECT_EQ(name.rfind("lwv.db", 0), 0u) << "left behind: " << name;
    }
  }
}

TEST_F(WorkspaceRebuildTest, AFailingMoveRollsBackAndLeavesSynchronisationPaused) {
  for (const std::string& database : databases_) {
    MakeWalDatabase(database);
  }
  // A locked file is not moved: the second database fails after the first has moved.
  ZEVFS::LockUnlockFile(ZEV::UTF8ToWide(databases_[1]), true);

  EXPECT_FALSE(ZEV::AppManager()->RebuildWorkspace());

  // Lifts the lock again before the files are examined, so that it doesn't outlast the test.
  ZEVFS::LockUnlockFile(ZEV::UTF8ToWide(databases_[1]), false);
  for (const std::string& database : databases_) {
    // Checked before the database is opened, because opening one in WAL mode could create a -wal
    // file by itself.
    EXPECT_TRUE(fs::exists(database + "-wal")) << database;
    EXPECT_TRUE(DatabaseReadable(database)) << database;
  }
  // Unlike after a successful rebuild, the controller was running before and is still paused now,
  // with no resumption counted.
  EXPECT_TRUE(controller_->paused.load());
  EXPECT_EQ(controller_->resumes.load(), 0);
  for (const std::string& name : AdminEntries()) {
    EXPECT_NE(name.rfind(".rebuild", 0), 0u) << "a scratch folder stayed: " << name;
  }
}

TEST_F(WorkspaceRebuildTest, NothingMovesWhileAPassRunsOrADatabaseIsOpen) {
  for (const std::string& database : databases_) {
    MakeWalDatabase(database);
  }
  // The flag stays set during the whole call, so the rebuild sees a pass that doesn't end and has
  // to give up.
  controller_->synchronizing = true;
  EXPECT_FALSE(ZEV::AppManager()->RebuildWorkspace());
  controller_->synchronizing = false;

  sqlite3* open = nullptr;
  ASSERT_EQ(sqlite3_open(databases_[2].c_str(), &open), SQLITE_OK);
  // Opening alone doesn't touch the file yet. This query makes SQLite read it, and in WAL mode the
  // connection then keeps a shared lock until it is closed.
  ASSERT_EQ(sqlite3_exec(open, "SELECT count(*) FROM t;", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_FALSE(ZEV::AppManager()->RebuildWorkspace());
  sqlite3_close(open);

  // All four must be intact, not just the open one: a single database in use holds back the whole
  // rebuild.
  for (const std::string& database : databases_) {
    EXPECT_TRUE(DatabaseReadable(database)) << database;
  }
  // Both refusals leave synchronisation paused, just as a failed move does.
  EXPECT_TRUE(controller_->paused.load());
  EXPECT_EQ(controller_->resumes.load(), 0);
}

}  // namespace
