// ctest-label: component
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "foundation/ThreadWaitNotice.h"
#include "localdb/BatchedCommits.h"
#include "localdb/DatabaseTestSupport.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/DatabaseUtils.h"
#include "localdb/SQLiteGUIDMapDatabase.h"
#include "localdb/SQLiteSelectiveSyncLWVDatabase.h"
#include "localdb/SQLiteTransactionalDatabase.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

namespace {

using ZEVTest::RawConnection;
using ZEVTest::StatementTrace;

class ITestDatabase : public ZEV::ITransactionalDatabase {};

// A one-table database on the layer, in SQLite's default rollback journal so
// that a reader can hold off a commit.
class TestDatabase : public ZEV::SQLiteTransactionalDatabase<ITestDatabase> {
 public:
  using SQLiteTransactionalDatabase::SQLiteTransactionalDatabase;

  void CreateOrUpgradeDatabaseIfNeeded() override {
    SQLiteTransactionalDatabase::CreateOrUpgradeDatabaseIfNeeded();
    ++schemaChecks;
    int version = ReadSchemaVersion(L"TESTDB");
    if (version == 0) {
      ExecuteSQL(GetDatabase(), L"CREATE TABLE IF NOT EXISTS Items (Name TEXT NOT NULL)");
      ZEV::CreateDatabaseVersionTable(GetDatabase(), L"TESTDB", 1);
      version = 1;
    }
    if (version != 1) {
      ThrowNewerVersion(version, ZEVLOG::kFatal, SQLITE_ERROR, ZEVDB_SOURCE);
    }
  }

  void Insert(const std::wstring& name) {
    ExecuteSQL(GetDatabase(), L"INSERT INTO Items (Name) VALUES (?)", {name});
  }

  int schemaChecks = 0;
};

class DatabaseLayerTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.Sub("test.db"); }
  std::wstring WPath() const { return ZEV::UTF8ToWide(Path()); }
  bool FileExists() const {
    struct stat info;
    return ::stat(Path().c_str(), &info) == 0;
  }

  ZEVTest::TempDir dir_;
};

// While alive, new connections go through a copy of the default VFS that
// counts the sleeps of SQLite's busy wait, so a test can see that a
// connection really is waiting for a lock instead of guessing it from time.
class BusySleepCounter {
 public:
  BusySleepCounter() {
    base_ = sqlite3_vfs_find(nullptr);
    shim_ = *base_;
    shim_.zName = "tarnwick-busy-sleep-counter";
    shim_.xSleep = &BusySleepCounter::Sleep;
    sleeps_ = 0;
    sqlite3_vfs_register(&shim_, 1);
  }
  ~BusySleepCounter() { sqlite3_vfs_unregister(&shim_); }
  BusySleepCounter(const BusySleepCounter&) = delete;
  BusySleepCounter& operator=(const BusySleepCounter&) = delete;

  int Sleeps() const { return sleeps_.load(); }

 private:
  static int Sleep(sqlite3_vfs*, int microseconds) {
    ++sleeps_;
    return base_->xSleep(base_, microseconds);
  }

  static inline sqlite3_vfs* base_ = nullptr;
  static inline std::atomic<int> sleeps_{0};
  sqlite3_vfs shim_{};
};

unsigned int CodeOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ZEV::SQLiteDatabaseException& e) {
    EXPECT_STREQ(ZEV::SQLITEDATABASEEXCEPTION, e.what());
    return e.GetErrorCode();
  }
  ADD_FAILURE() << "no SQLiteDatabaseException";
  return 0;
}

TEST_F(DatabaseLayerTest, ConstructionAndTransactionQueryCreateNoFile) {
  TestDatabase db(WPath());
  EXPECT_FALSE(db.IsInTransaction());
  EXPECT_FALSE(FileExists());
  db.CommitTransaction();  // opens the file and creates the schema, nothing else
  EXPECT_TRUE(FileExists());
  RawConnection raw(Path());
  EXPECT_EQ("1",
            raw.Value("SELECT DatabaseVersion FROM SchemaVersion WHERE DatabaseName='TESTDB'"));
  EXPECT_EQ(0, raw.Count("Items"));
}

TEST_F(DatabaseLayerTest, NestedTransactionsIssueOneBeginAndOneCommit) {
  TestDatabase db(WPath());
  StatementTrace trace(db.GetDatabase());
  {
    ZEV::DatabaseTransaction outer(&db);
    db.Insert(L"outer");
    {
      ZEV::DatabaseTransaction inner(&db);
      db.Insert(L"inner");
      // Leaves without Commit: a bystander rolls nothing back.
    }
    {
      ZEV::DatabaseTransaction inner(&db);
      db.Insert(L"inner committed");
      inner.Commit();  // writes nothing yet
      EXPECT_TRUE(db.IsInTransaction());
    }
    outer.Commit();
  }
  EXPECT_EQ(1, trace.CountStartingWith("BEGIN"));
  EXPECT_EQ(1, trace.CountStartingWith("COMMIT"));
  EXPECT_EQ(0, trace.CountStartingWith("ROLLBACK"));
  RawConnection raw(Path());
  EXPECT_EQ(3, raw.Count("Items"));
}

TEST_F(DatabaseLayerTest, LeavingScopeWithoutCommitRollsBack) {
  TestDatabase db(WPath());
  StatementTrace trace(db.GetDatabase());
  try {
    ZEV::DatabaseTransaction transaction(&db);
    db.Insert(L"lost");
    throw std::runtime_error("caller failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(1, trace.CountStartingWith("ROLLBACK"));
  EXPECT_FALSE(db.IsInTransaction());
  RawConnection raw(Path());
  EXPECT_EQ(0, raw.Count("Items"));
}

TEST_F(DatabaseLayerTest, SecondBeginThrowsAndKeepsTheFirstTransaction) {
  TestDatabase db(WPath());
  db.BeginTransaction();
  db.Insert(L"kept");
  EXPECT_EQ(1u, CodeOf([&] { db.BeginTransaction(); }));
  EXPECT_TRUE(db.IsInTransaction());
  db.CommitTransaction();
  RawConnection raw(Path());
  EXPECT_EQ(1, raw.Count("Items"));
}

TEST_F(DatabaseLayerTest, VersionReadsOfMissingTableAndMissingRow) {
  RawConnection raw(Path());
  EXPECT_EQ(1u, CodeOf([&] { ZEV::GetDatabaseVersion(raw.Get(), L"TESTDB"); }));
  EXPECT_EQ(0, ZEV::ReadSchemaVersion(raw.Get(), L"TESTDB"));
  ZEV::CreateDatabaseVersionTable(raw.Get(), L"OTHERDB", 3);
  EXPECT_EQ(101u, CodeOf([&] { ZEV::GetDatabaseVersion(raw.Get(), L"TESTDB"); }));
  EXPECT_EQ(0, ZEV::ReadSchemaVersion(raw.Get(), L"TESTDB"));
  EXPECT_EQ(3, ZEV::GetDatabaseVersion(raw.Get(), L"OTHERDB"));
  ZEV::SetDatabaseVersion(raw.Get(), L"OTHERDB", 4);
  EXPECT_EQ(4, ZEV::GetDatabaseVersion(raw.Get(), L"OTHERDB"));

  // A file with a SchemaVersion table but no row for the schema is new to it.
  TestDatabase db(WPath());
  db.Insert(L"row");
  EXPECT_EQ("1",
            raw.Value("SELECT DatabaseVersion FROM SchemaVersion WHERE DatabaseName='TESTDB'"));
  EXPECT_EQ("4",
            raw.Value("SELECT DatabaseVersion FROM SchemaVersion WHERE DatabaseName='OTHERDB'"));
}

TEST_F(DatabaseLayerTest, NewerVersionIsRefusedAndCheckedAgainOnNextUse) {
  {
    RawConnection raw(Path());
    ZEV::CreateDatabaseVersionTable(raw.Get(), L"TESTDB", 2);
  }
  TestDatabase db(WPath());
  EXPECT_EQ(1u, CodeOf([&] { db.Insert(L"x"); }));
  // The failed check closed the connection, so the next use checks again
  // instead of working on an unchecked file.
  EXPECT_EQ(1u, CodeOf([&] { db.Insert(L"x"); }));
  EXPECT_EQ(2, db.schemaChecks);
}

TEST_F(DatabaseLayerTest, FailedOpenIsRetriedOnNextUse) {
  const std::string folder = dir_.Sub("later");
  TestDatabase db(ZEV::UTF8ToWide(folder + "/test.db"));
  EXPECT_EQ(14u, CodeOf([&] { db.BeginTransaction(); }));
  ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700));
  db.Insert(L"now it opens");
  EXPECT_EQ(1, db.schemaChecks);
}

TEST_F(DatabaseLayerTest, SecondConnectionWaitsForTheLockWithinTheBusyTimeout) {
  BusySleepCounter busyWait;
  TestDatabase writer(WPath());
  TestDatabase other(WPath());
  other.Insert(L"create");  // both schema checks done before the lock is taken
  writer.BeginTransaction();
  writer.Insert(L"first");
  std::thread release([&] {
    // Let go only once the other connection is in its busy wait; otherwise
    // its insert might not have begun and would prove nothing.
    const bool waiting = ZEVTest::WaitFor([&] { return busyWait.Sleeps() > 0; });
    writer.CommitTransaction();
    EXPECT_TRUE(waiting);
  });
  // Blocks on the writer's lock, then goes through; a throw must not end the
  // program while the releasing thread still runs.
  EXPECT_NO_THROW(other.Insert(L"second"));
  release.join();
  RawConnection raw(Path());
  EXPECT_EQ(3, raw.Count("Items"));
}

TEST_F(DatabaseLayerTest, LockHeldPastTheBusyTimeoutFailsWithCode5) {
  TestDatabase writer(WPath());
  TestDatabase other(WPath());
  other.Insert(L"create");
  other.SetBusyTimeout(50);
  writer.BeginTransaction();
  writer.Insert(L"first");
  EXPECT_EQ(5u, CodeOf([&] { other.Insert(L"second"); }));
  writer.CommitTransaction();
}

TEST_F(DatabaseLayerTest, FailedCommitRollsBackAndThrows) {
  TestDatabase db(WPath());
  db.Insert(L"before");
  db.SetBusyTimeout(50);
  RawConnection reader(Path());

  ZEV::DatabaseTransaction transaction(&db);
  db.Insert(L"half");
  db.Insert(L"written");
  // A reader in the middle of a read transaction keeps the shared lock, so
  // the commit cannot get the exclusive lock within the busy timeout.
  reader.MustExec("BEGIN");
  ASSERT_EQ("1", reader.Value("SELECT COUNT(*) FROM Items"));
  EXPECT_EQ(5u, CodeOf([&] { transaction.Commit(); }));
  EXPECT_FALSE(db.IsInTransaction());
  EXPECT_NE(0, sqlite3_get_autocommit(db.GetDatabase())) << "transaction left pending";
  reader.MustExec("COMMIT");

  EXPECT_EQ(1, reader.Count("Items"));
  // The connection is usable again and later transactions commit.
  ZEV::DatabaseTransaction next(&db);
  db.Insert(L"after");
  next.Commit();
  EXPECT_EQ(2, reader.Count("Items"));
}

TEST_F(DatabaseLayerTest, DataStatementsArePreparedOncePerConnection) {
  TestDatabase db(WPath());
  ZEV::DatabaseTransaction transaction(&db);
  StatementTrace trace(db.GetDatabase());
  for (int i = 0; i < 50; ++i) {
    db.Insert(L"item " + std::to_wstring(i));
  }
  transaction.Commit();
  EXPECT_EQ(50, trace.CountStartingWith("INSERT INTO Items (Name) VALUES (?)"));
  EXPECT_EQ(1, ZEVTest::LiveStatements(db.GetDatabase()));
  db.CloseDatabase();
  RawConnection raw(Path());
  EXPECT_EQ(50, raw.Count("Items"));
}

TEST_F(DatabaseLayerTest, ExecuteSQLRunsTheFirstStatementOnly) {
  RawConnection raw(Path());
  raw.MustExec("CREATE TABLE T (V TEXT)");
  ZEV::ExecuteSQL(raw.Get(), L"INSERT INTO T VALUES ('a'); INSERT INTO T VALUES ('b')", L"t");
  ZEV::ExecuteSQL(raw.Get(), L"SELECT V FROM T", L"t");
  ZEV::ExecuteSQL(raw.Get(), L"  -- nothing but a comment", L"t");
  EXPECT_EQ(std::vector<std::string>{"a"}, raw.Column("SELECT V FROM T"));
  EXPECT_EQ(1u,
            CodeOf([&] { ZEV::ExecuteSQL(raw.Get(), L"INSERT INTO Missing VALUES (1)", L"t"); }));
}

// The page cache setting of a connection that the object opens for the file
// at the path: the first open creates the file, a later one reopens it.
template <class Database>
int PageCacheSetting(const std::wstring& path) {
  Database db(path);
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(SQLITE_OK,
            sqlite3_prepare_v2(db.GetDatabase(), "PRAGMA cache_size", -1, &statement, nullptr));
  EXPECT_EQ(SQLITE_ROW, sqlite3_step(statement));
  const int setting = sqlite3_column_int(statement, 0);
  sqlite3_finalize(statement);
  return setting;
}

// The page cache of a connection to the workspace view or the ID map is
// bounded whether the connection made the file or reopened it: the setting is
// not stored in the file, and a bound set only at creation left every later
// connection with another size than the first.
TEST_F(DatabaseLayerTest, LocalDatabasesBoundThePageCacheOfEveryConnection) {
  const struct {
    const char* file;
    int (*setting)(const std::wstring&);
  } cases[] = {
      {"lwv.db", &PageCacheSetting<ZEV::SQLiteSelectiveSyncLWVDatabase>},
      {"syncid.db", &PageCacheSetting<ZEV::SQLiteGUIDMapDatabase>},
  };
  for (const auto& c : cases) {
    const std::wstring path = ZEV::UTF8ToWide(dir_.Sub(c.file));
    EXPECT_EQ(-ZEV::kLocalPageCacheKiB, c.setting(path)) << c.file << " made";
    EXPECT_EQ(-ZEV::kLocalPageCacheKiB, c.setting(path)) << c.file << " reopened";
  }
}

TEST(SQLiteErrorStringTest, FixedTexts) {
  const struct {
    int code;
    const wchar_t* text;
  } cases[] = {
      {0, L"Successful result"},
      {5, L"The database file is locked"},
      {19, L"Abort due to constraint violation"},
      {26, L"File opened that is not a database file"},
      {101, L"sqlite3_step() has finished executing"},
      {27, L"unrecognized error code"},
      {-1, L"unrecognized error code"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, ZEV::GetSQLiteErrorString(c.code)) << c.code;
  }
}

// The databases name the user's files: only the user reads them, whatever the umask, and the
// write-ahead log and its index follow the database's own mode.
TEST_F(DatabaseLayerTest, DatabaseFilesAreTheUsersAlone) {
  const mode_t umask = ::umask(022);
  {
    TestDatabase rollback(WPath());
    rollback.CommitTransaction();
    ZEV::SQLiteGUIDMapDatabase wal(ZEV::UTF8ToWide(dir_.Sub("syncid.db")));
    wal.GetDatabase();
    wal.CreateGUIDMap(L"guid-1", L"1:2", L"/x");
    for (const std::string name : {"test.db", "syncid.db", "syncid.db-wal", "syncid.db-shm"}) {
      SCOPED_TRACE(name);
      struct stat info {};
      ASSERT_EQ(::stat(dir_.Sub(name).c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
  }
  ::umask(umask);
}

// Inside a batch each scoped transaction still stands alone: one rolled back takes only its
// own writes, and nothing reaches other connections before the batch commits, in one COMMIT.
TEST_F(DatabaseLayerTest, ScopedTransactionsInsideABatchRollBackAlone) {
  TestDatabase db(WPath());
  StatementTrace trace(db.GetDatabase());
  RawConnection reader(Path());
  ASSERT_TRUE(db.BeginBatch());
  db.Insert(L"plain");
  {
    ZEV::DatabaseTransaction kept(&db);
    db.Insert(L"kept");
    kept.Commit();
  }
  try {
    ZEV::DatabaseTransaction lost(&db);
    db.Insert(L"lost");
    throw std::runtime_error("caller failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(db.IsInTransaction());
  EXPECT_EQ(0, reader.Count("Items"));
  db.CommitBatch();
  EXPECT_NE(0, sqlite3_get_autocommit(db.GetDatabase()));
  EXPECT_EQ(1, trace.CountStartingWith("BEGIN"));
  EXPECT_EQ(1, trace.CountStartingWith("COMMIT"));
  EXPECT_EQ((std::vector<std::string>{"plain", "kept"}),
            reader.Column("SELECT Name FROM Items ORDER BY rowid"));
}

// A batch is refused inside a scoped transaction; asked to commit inside one, it commits when
// that transaction ends, never half of it.
TEST_F(DatabaseLayerTest, BatchNeverSplitsAScopedTransaction) {
  TestDatabase db(WPath());
  RawConnection reader(Path());
  {
    ZEV::DatabaseTransaction outside(&db);
    EXPECT_FALSE(db.BeginBatch());
    outside.Commit();
  }
  ASSERT_TRUE(db.BeginBatch());
  db.Insert(L"before");
  ZEV::DatabaseTransaction scoped(&db);
  db.Insert(L"inside");
  db.CommitBatch();
  EXPECT_EQ(0, reader.Count("Items"));
  db.Insert(L"still inside");
  scoped.Commit();
  EXPECT_NE(0, sqlite3_get_autocommit(db.GetDatabase()));
  EXPECT_EQ(3, reader.Count("Items"));
}

// BatchedCommits commits before its thread waits, after its number of operations, and when it
// goes, also while an exception passes. (Its age limit is set out of reach: no test of time.)
TEST_F(DatabaseLayerTest, BatchedCommitsCommitBeforeAWaitAtTheLimitAndAtTheEnd) {
  const std::size_t kLimit = 5;
  TestDatabase db(WPath());
  TestDatabase other(ZEV::UTF8ToWide(dir_.Sub("other.db")));
  RawConnection reader(Path());
  RawConnection otherReader(dir_.Sub("other.db"));
  try {
    ZEV::BatchedCommits batch({&db, &other}, kLimit, std::chrono::hours(24));
    batch.BeforeOperation();
    db.Insert(L"one");
    other.Insert(L"one");
    batch.AfterOperation();
    EXPECT_EQ(0, reader.Count("Items"));
    ZEV::ThreadWaitNotice::Announce();
    EXPECT_EQ(1, reader.Count("Items"));
    EXPECT_EQ(1, otherReader.Count("Items"));

    for (std::size_t i = 0; i < kLimit; ++i) {
      batch.BeforeOperation();
      db.Insert(L"many");
      batch.AfterOperation();
    }
    EXPECT_EQ(1 + static_cast<int>(kLimit), reader.Count("Items"));

    batch.BeforeOperation();
    db.Insert(L"last");
    throw std::runtime_error("walk ended");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(2 + static_cast<int>(kLimit), reader.Count("Items"));
  // Without a batch object the thread's waits commit nothing and the databases commit as ever.
  ZEV::ThreadWaitNotice::Announce();
  db.Insert(L"alone");
  EXPECT_EQ(3 + static_cast<int>(kLimit), reader.Count("Items"));
}

}  // namespace
