// ctest-label: component
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "StatsTestSupport.h"
#include "foundation/Exceptions.h"
#include "statistics/SQLitePhoneHomeDatabase.h"
#include "support/LogLines.h"

namespace {

using boost::posix_time::milliseconds;
using DB = ZEV::IPhoneHomeDatabase;
using ZEVTest::Server;
using ZEVTest::StatsHome;

// The tests record cycles and errors through the database object and then read the file with SQL
// of their own, so they see what was really written. A test sets up its StatsHome first and then
// calls Open, which gives the object shared by the process. Events and Overview return rows as
// text with bars between the columns. Several tests change rows or add a trigger from outside, to
// make a single statement fail or to let file and object drift apart, and check that both agree
// afterwards.
boost::shared_ptr<DB> Open() {
  boost::shared_ptr<DB> db = ZEV::SQLitePhoneHomeDatabase::PhoneHomeDatabase();
  EXPECT_TRUE(db);
  return db;
}

TEST(PhoneHomeDatabaseTest, NewFileHasSchemaOverviewRowAndFirstCycleOne) {
  StatsHome home;
  // Read before the database is opened, so the time stored in the new overview row cannot be
  // earlier.
  const std::int64_t before = ZEV::SecondsSinceEpoch().total_seconds();
  boost::shared_ptr<DB> db = Open();
  EXPECT_EQ(db, ZEV::SQLitePhoneHomeDatabase::PhoneHomeDatabase()) << "one object per process";
  EXPECT_EQ("1", home.Raw().Value("SELECT DatabaseVersion FROM SchemaVersion WHERE DatabaseName = "
                                  "'SQLiteStatisticsDatabase'"));
  EXPECT_EQ("0|0|0", home.Overview());
  EXPECT_GE(std::stoll(home.Raw().Value("SELECT LastStatConnect FROM StatisticsOverview")), before);
  db->AddSyncBeginRecord();
  // A cycle's number is the last complete one plus one, so 1 in a new file. The six columns after
  // the tag stay empty for a begin.
  EXPECT_EQ(std::vector<std::string>{"1|BEGIN||||||"}, home.Events());
  EXPECT_LE(db->SecondsSinceLastPhoneHome(), 5);
  // Write-ahead, flushed at checkpoints only: a pass's records cost no flush each.
  EXPECT_EQ("wal", home.Raw().Value("PRAGMA journal_mode"));
}

TEST(PhoneHomeDatabaseTest, NextObjectReloadsTheCycleCounterAndKeepsRows) {
  StatsHome home;
  {
    // The block's end drops the last reference, so the next Open makes a new object that has to
    // read its counters from the file.
    boost::shared_ptr<DB> db = Open();
    db->AddSyncBeginRecord();
    db->AddSyncEndRecord(milliseconds(10), 1, 1);
  }
  // Tables made from outside with no version row: kept as they are.
  home.Raw().MustExec("DELETE FROM SchemaVersion");
  boost::shared_ptr<DB> db = Open();
  EXPECT_EQ("1", home.Raw().Value("SELECT DatabaseVersion FROM SchemaVersion"));
  db->AddSyncBeginRecord();
  // The file says that cycle 1 was completed, so the new object goes on with 2. A begin leaves the
  // overview alone, which is why it still reads 1|0|1 below.
  EXPECT_EQ("2|BEGIN||||||", home.Events().back());
  EXPECT_EQ("1|0|1", home.Overview());
}

TEST(PhoneHomeDatabaseTest, NewerSchemaVersionIsAccepted) {
  StatsHome home;
  // Creates the file and lets go of the object at once, so the version is changed while no object
  // is in use.
  Open().reset();
  home.Raw().MustExec("UPDATE SchemaVersion SET DatabaseVersion = 2");
  boost::shared_ptr<DB> db = Open();
  db->AddSyncBeginRecord();
  EXPECT_EQ(1u, home.Events().size());
  // The higher version is left as it is and not set back to 1.
  EXPECT_EQ("2", home.Raw().Value("SELECT DatabaseVersion FROM SchemaVersion"));
}

struct SequenceCase {
  const char* name;
  std::function<void(DB&)> run;
  std::vector<std::string> events;  // cycle|tag|analysis|filesys|http|duration|files|folders
  std::string overview;             // last|errors|clean
};

TEST(PhoneHomeDatabaseTest, EventSequencesGiveRowsAndCounters) {
  // Not a server exception, so it carries no HTTP status and the http column stays empty.
  const std::runtime_error local("disk said no");
  const std::vector<SequenceCase> cases = {
      {"two upload failures and a completion",
       [&](DB& db) {
         // Two errors fall into one cycle, and the overview counts it as one cycle with errors:
         // last 1, errors 1, clean 0.
         db.AddSyncBeginRecord();
         db.AddFileXferError(true, Server(503), false);
         db.AddFileXferError(true, local, false);
         db.AddSyncEndRecord(milliseconds(1000), 5, 2);
       },
       {"1|BEGIN||||||", "1|FILESYS|0|2|503|||", "1|FILESYS|0|2||||", "1|END||||1000|5|2"},
       "1|1|0"},
      {"three errors make one error cycle; a clean cycle after it",
       [&](DB& db) {
         db.AddSyncBeginRecord();
         db.AddLocalFileError(ZEV::kPhoneHomeRenameFileError, false);
         db.AddServerErrorRecord(Server(404));
         // A transfer error keeps its status even when it is 200; the success range is left out
         // only by AddServerErrorRecord, as the next case but one shows.
         db.AddFileXferError(false, Server(200), true);
         db.AddSyncEndRecord(milliseconds(5), 0, 1);
         db.AddSyncBeginRecord();
         db.AddSyncEndRecord(milliseconds(6), 0, 1);
       },
       {"1|BEGIN||||||", "1|FILESYS|0|7||||", "1|SERVER|||404|||", "1|FILESYS|1|1|200|||",
        "1|END||||5|0|1", "2|BEGIN||||||", "2|END||||6|0|1"},
       "2|1|1"},
      {"server errors: a status outside 200-299 recorded, none for others",
       [&](DB& db) {
         // No cycle begins or ends here. The rows carry number 1, the one a next cycle would have,
         // and the overview stays at zero because only an end changes it.
         db.AddServerErrorRecord(Server(200));
         db.AddServerErrorRecord(local);
         db.AddServerErrorRecord(Server(199));
       },
       {"1|SERVER||||||", "1|SERVER||||||", "1|SERVER|||199|||"},
       "0|0|0"},
      {"an error between cycles carries the next number but no error cycle",
       [&](DB& db) {
         // The begin that follows starts the error count afresh, so this error does not spoil the
         // cycle, which ends as clean.
         db.AddLocalFileError(ZEV::kPhoneHomeMoveFileError, true);
         db.AddSyncBeginRecord();
         db.AddSyncEndRecord(milliseconds(1), 3, 4);
       },
       {"1|FILESYS|1|9||||", "1|BEGIN||||||", "1|END||||1|3|4"},
       "1|0|1"},
      {"an aborted cycle without an end keeps its begin",
       [&](DB& db) {
         // No end came in between, so both begins carry number 1. The analysis error writes no
         // row, and the cycle that does end counts as clean.
         db.AddSyncBeginRecord();
         db.AddAnalysisErrorRecord();
         db.AddSyncBeginRecord();
         // The duration is stored as total milliseconds: 2 minutes are 120000, and 3500 more make
         // 123500.
         db.AddSyncEndRecord(boost::posix_time::minutes(2) + milliseconds(3500), 7, 8);
       },
       {"1|BEGIN||||||", "1|BEGIN||||||", "1|END||||123500|7|8"},
       "1|0|1"},
  };
  for (const SequenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so numbers start at 1 again. It is declared before the database
    // object and so outlives it.
    StatsHome home;
    boost::shared_ptr<DB> db = Open();
    c.run(*db);
    EXPECT_EQ(c.events, home.Events());
    EXPECT_EQ(c.overview, home.Overview());
  }
}

TEST(PhoneHomeDatabaseTest, ErrorCountGrowsUntilTheCycleEnds) {
  StatsHome home;
  boost::shared_ptr<DB> db = Open();
  db->AddSyncBeginRecord();
  db->AddLocalFileError(ZEV::kPhoneHomeCreateFolderError, false);
  db->AddServerErrorRecord(Server(500));
  // Errors of different kinds go into the same count.
  EXPECT_EQ(2, db->CurrentCycleErrors());
  db->AddSyncEndRecord(milliseconds(1), 0, 0);
  EXPECT_EQ(0, db->CurrentCycleErrors());
}

TEST(PhoneHomeDatabaseTest, NonServerErrorIsLogged) {
  StatsHome home;
  ZEVTest::LogLines log;
  boost::shared_ptr<DB> db = Open();
  db->AddServerErrorRecord(std::runtime_error("local trouble"));
  EXPECT_EQ(1u,
            log.Containing("Server Error was not of type ServerException. local trouble").size());
}

// A failing END insert must not leave the overview counted: the update and
// the insert go together, and the counter follows the file afterwards.
TEST(PhoneHomeDatabaseTest, FailedEndLeavesOverviewAndCounterAsTheFileHasThem) {
  StatsHome home;
  boost::shared_ptr<DB> db = Open();
  db->AddSyncBeginRecord();
  // The trigger refuses only rows tagged END, so begins still go in and the failure hits the end
  // record alone.
  home.Raw().MustExec(
      "CREATE TRIGGER NoEnd BEFORE INSERT ON EventsList WHEN NEW.Tag = 'END' BEGIN SELECT "
      "RAISE(ABORT, 'injected'); END");
  // The failed insert does not reach the caller as an exception; it shows only in the file.
  db->AddSyncEndRecord(milliseconds(1), 0, 0);
  EXPECT_EQ("0|0|0", home.Overview());
  EXPECT_EQ(std::vector<std::string>{"1|BEGIN||||||"}, home.Events());
  home.Raw().MustExec("DROP TRIGGER NoEnd");
  // The failed end did not complete cycle 1, so this begin carries number 1 again and the end
  // below makes the overview 1|0|1.
  db->AddSyncBeginRecord();
  db->AddSyncEndRecord(milliseconds(2), 0, 0);
  EXPECT_EQ("1|0|1", home.Overview());
  EXPECT_EQ("1|END||||2|0|0", home.Events().back());
}

// The overview row changed from outside (another cycle count than this object
// holds): the end of a cycle still updates the one row and the counter follows.
TEST(PhoneHomeDatabaseTest, EndUpdatesTheRowWhenTheCounterDrifted) {
  StatsHome home;
  boost::shared_ptr<DB> db = Open();
  // The object still holds 0 from the new file, while the row now says 41.
  home.Raw().MustExec("UPDATE StatisticsOverview SET LastCompleteCycle = 41");
  db->AddSyncBeginRecord();
  db->AddSyncEndRecord(milliseconds(1), 0, 0);
  // The end counts on from the row, 41 + 1 = 42, and not from the object's own counter; the END
  // record carries the same number.
  EXPECT_EQ("42|0|1", home.Overview());
  EXPECT_EQ("42|END||||1|0|0", home.Events().back());
  EXPECT_TRUE(db->PostReportClean());
  EXPECT_EQ("42|0|0", home.Overview());
  EXPECT_TRUE(home.Events().empty());
}

TEST(PhoneHomeDatabaseTest, CleanClearsEventsAndCountersButNotTheTotal) {
  StatsHome home;
  boost::shared_ptr<DB> db = Open();
  db->AddSyncBeginRecord();
  db->AddFileXferError(false, Server(500), false);
  db->AddSyncEndRecord(milliseconds(1), 0, 0);
  // Moved far into the past, so that the small age at the end proves that the clean wrote a new
  // time.
  home.Raw().MustExec("UPDATE StatisticsOverview SET LastStatConnect = 1000");
  EXPECT_TRUE(db->PostReportClean());
  EXPECT_TRUE(home.Events().empty());
  // The number of the last complete cycle survives, so numbering goes on after a report; only the
  // error and clean counts return to 0.
  EXPECT_EQ("1|0|0", home.Overview());
  EXPECT_LE(db->SecondsSinceLastPhoneHome(), 5);
}

TEST(PhoneHomeDatabaseTest, FailureBetweenTheCleansTwoStatementsLeavesBothUndone) {
  StatsHome home;
  boost::shared_ptr<DB> db = Open();
  db->AddSyncBeginRecord();
  db->AddSyncEndRecord(milliseconds(1), 0, 0);
  home.Raw().MustExec("UPDATE StatisticsOverview SET LastStatConnect = 1000");
  // The delete runs, then the update fails.
  home.Raw().MustExec(
      "CREATE TRIGGER NoReset BEFORE UPDATE ON StatisticsOverview BEGIN SELECT RAISE(ABORT, "
      "'injected'); END");
  ZEVTest::LogLines log;
  // The clean reports failure through its result and the log, not by an exception.
  EXPECT_FALSE(db->PostReportClean());
  EXPECT_EQ(1u, log.Containing("Error trying to clean database items.").size());
  // The begin and end rows are back, although the delete had already run: both statements belong
  // to one transaction.
  EXPECT_EQ(2u, home.Events().size());
  EXPECT_EQ("1|0|1", home.Overview());
  EXPECT_EQ("1000", home.Raw().Value("SELECT LastStatConnect FROM StatisticsOverview"));
}

TEST(PhoneHomeDatabaseTest, LastReportTimeIsReadAsSixtyFourBits) {
  StatsHome home;
  boost::shared_ptr<DB> db = Open();
  // 2^32 + 10 seconds: a 32-bit read would see 10 and call the report long overdue.
  home.Raw().MustExec("UPDATE StatisticsOverview SET LastStatConnect = 4294967306");
  // The stored time lies in the future, so the age is negative and not cut off at 0.
  EXPECT_LT(db->SecondsSinceLastPhoneHome(), 0);
}

TEST(PhoneHomeDatabaseTest, MissingOverviewRowIsReportedAndMadeAgain) {
  StatsHome home;
  boost::shared_ptr<DB> db = Open();
  home.Raw().MustExec("DELETE FROM StatisticsOverview");
  try {
    // Without a row there is no age to return, and the call throws instead of giving a value that
    // could pass for one.
    db->SecondsSinceLastPhoneHome();
    ADD_FAILURE() << "no exception";
  } catch (const ZEV::ApplicationException& e) {
    EXPECT_STREQ("phone home cannt recall last phone home", e.what());
  }
  db->RestoreStatsSummary();
  EXPECT_EQ("0|0|0", home.Overview());
  // The restored row carries the current time, so the age counts from the repair.
  EXPECT_LE(db->SecondsSinceLastPhoneHome(), 5);
}

}  // namespace
