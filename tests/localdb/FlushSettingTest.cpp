// ctest-label: component
// Which databases flush at every commit. Those with a write-ahead log flush at checkpoints only
// (a power cut costs at most their last commits, which the next pass makes good); a file in the
// rollback journal keeps the flush per commit, without which a power cut could damage it. Every
// one keeps its statement journals in memory: a batch's statements would otherwise write their
// pages to a file in the system's temporary folder once one journal outgrew 64 KiB.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "localdb/DatabaseTestSupport.h"
#include "localdb/SQLiteFileLWVDatabase.h"
#include "localdb/SQLiteFileServerDatabase.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "localdb/SQLiteGUIDMapDatabase.h"
#include "localdb/SQLiteParticipantDatabase.h"
#include "support/TempHome.h"

namespace {

using ZEVTest::RawConnection;

// What the database object's own connection says (the flush setting lives with the
// connection, not the file).
struct Settings {
  std::string journal;
  std::string synchronous;  // 1 NORMAL, 2 FULL
  std::string temporary;    // 2 MEMORY
};

template <class Database>
std::function<Settings(const std::string&)> Reader() {
  return [](const std::string& path) {
    Database db(ZEV::UTF8ToWide(path));
    sqlite3* connection = db.GetDatabase();
    const auto value = [connection](const char* sql) {
      sqlite3_stmt* statement = nullptr;
      std::string text;
      if (sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr) == SQLITE_OK &&
          sqlite3_step(statement) == SQLITE_ROW) {
        text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      }
      sqlite3_finalize(statement);
      return text;
    };
    return Settings{value("PRAGMA journal_mode"), value("PRAGMA synchronous"),
                    value("PRAGMA temp_store")};
  };
}

struct FlushCase {
  const char* name;
  std::function<Settings(const std::string&)> open;
  const char* journal;
  const char* synchronous;
};

const FlushCase kFlushCases[] = {
    {"SyncDatabase",
     Reader<ZEV::SQLiteFileSynchronizationDatabase<ZEV::IFileSynchronizationDatabase>>(), "wal",
     "1"},
    {"LWVDatabase", Reader<ZEV::SQLiteFileLWVDatabase>(), "wal", "1"},
    {"GUIDMapDatabase", Reader<ZEV::SQLiteGUIDMapDatabase>(), "wal", "1"},
    {"ServerDatabase", Reader<ZEV::SQLiteFileServerDatabase>(), "wal", "1"},
    {"ParticipantDatabase", Reader<ZEV::SQLiteParticipantDatabase>(), "delete", "2"},
};

class FlushSettingTest : public testing::TestWithParam<FlushCase> {};

TEST_P(FlushSettingTest, NewAndReopenedFilesFlushAsTheirJournalAllows) {
  ZEVTest::TempDir dir;
  const std::string path = dir.Sub("case.db");
  for (const char* open : {"new", "reopened"}) {
    const Settings settings = GetParam().open(path);
    EXPECT_EQ(GetParam().journal, settings.journal) << open;
    EXPECT_EQ(GetParam().synchronous, settings.synchronous) << open;
    EXPECT_EQ("2", settings.temporary) << open;
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, FlushSettingTest, testing::ValuesIn(kFlushCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A mirror made by an earlier version in the rollback journal keeps its rows and takes the
// write-ahead log at its next open.
TEST(FlushSettingTest, ServerMirrorInTheRollbackJournalSwitchesToTheLogAtItsNextOpen) {
  ZEVTest::TempDir dir;
  const std::string path = dir.Sub("server.db");
  {
    ZEV::SQLiteFileServerDatabase db(ZEV::UTF8ToWide(path));
    db.SetWorkspaceUpdateVersion(L"rev-7");
  }
  {
    RawConnection raw(path);
    raw.MustExec("PRAGMA journal_mode=DELETE");
    ASSERT_EQ("delete", raw.Value("PRAGMA journal_mode"));
  }
  const Settings settings = Reader<ZEV::SQLiteFileServerDatabase>()(path);
  EXPECT_EQ("wal", settings.journal);
  EXPECT_EQ("1", settings.synchronous);
  ZEV::SQLiteFileServerDatabase db(ZEV::UTF8ToWide(path));
  EXPECT_EQ(L"rev-7", db.GetWorkspaceUpdateVersion());
}

}  // namespace
