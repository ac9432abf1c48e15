// ctest-label: component
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <string>
#include <vector>

#include "StatsTestSupport.h"
#include "foundation/IPreferences.h"
#include "serverapi/CallFrameworkFixture.h"
#include "statistics/SQLitePhoneHomeDatabase.h"
#include "statistics/StatsPhoneHome.h"
#include "support/LogLines.h"

namespace {

using boost::posix_time::milliseconds;
using ZEV::StatsPhoneHome;

// The signed-in session as the report sees it: the test session's call
// manager and a workspace ID.
class ReportSession : public ZEV::IStatisticsSession {
 public:
  // Holds the session by shared pointer, so the call manager stays available for as long as the
  // report session exists.
  ReportSession(boost::shared_ptr<ZEVTest::TestSession> session, const std::wstring& workspaceID)
      : session_(std::move(session)) {
    info_.SetWorkspaceID(workspaceID);
  }
  boost::shared_ptr<ZEV::ServerCallManager> GetCallManager() override {
    return session_->GetCallManager();
  }
  ZEV::WorkspaceInformation GetworkspaceInfo() override { return info_; }

 private:
  boost::shared_ptr<ZEVTest::TestSession> session_;
  ZEV::WorkspaceInformation info_;
};

// Runs the report against the fixture's test server and a real statistics database. Tests write
// cycles through db_, trigger a report, then compare what the server received with what the tables
// still hold.
class StatsPhoneHomeTest : public ZEVTest::CallFrameworkFixture {
 protected:
  void SetUp() override {
    CallFrameworkFixture::SetUp();
    // The argument false keeps the home and application manager that the base SetUp has just
    // prepared. This has to precede opening db_, because the constructor deletes an existing
    // stats.db.
    stats_.emplace(false);
    report_.reset(new ReportSession(session_, L"1001"));
    db_ = ZEV::SQLitePhoneHomeDatabase::PhoneHomeDatabase();
    ASSERT_TRUE(db_);
  }
  void TearDown() override {
    // Released in reverse order of creation, so the database and the raw connection are gone
    // before the base fixture takes its environment down.
    db_.reset();
    report_.reset();
    stats_.reset();
    // The setting would otherwise carry over into a later test that expects the default interval.
    ZEV::IPreferences::Instance()->DeleteSetting(StatsPhoneHome::STATUSINTERVAL);
    CallFrameworkFixture::TearDown();
  }

  void SetInterval(const wchar_t* text) {
    ZEV::IPreferences::Instance()->SetSetting(StatsPhoneHome::STATUSINTERVAL, text);
  }
  // Leaves one finished cycle with one upload error, so a fresh overview reads 1|1|0.
  void ErrorCycle(long ms) {
    db_->AddSyncBeginRecord();
    db_->AddFileXferError(true, std::runtime_error("upload"), false);
    db_->AddSyncEndRecord(milliseconds(ms), 2, 1);
  }
  // Makes the last report a day and a bit old.
  void MakeDue() {
    // 90000 seconds is 86400 plus one hour, which puts the last report safely beyond the daily
    // interval.
    stats_->Raw().MustExec(
        "UPDATE StatisticsOverview SET LastStatConnect = strftime('%s','now') - 90000");
  }
  void Report() { StatsPhoneHome::DoPhoneHome(report_); }

  std::optional<ZEVTest::StatsHome> stats_;
  boost::shared_ptr<ReportSession> report_;
  boost::shared_ptr<ZEV::IPhoneHomeDatabase> db_;
};

TEST_F(StatsPhoneHomeTest, IntervalZeroPostsEveryCallAndSuccessClears) {
  // With an interval of 0 a report is due at every call, even for a database made a moment ago.
  SetInterval(L"0");
  ErrorCycle(1000);
  Report();
  ASSERT_EQ(1u, server_->StatisticsReports().size());
  EXPECT_EQ(
      "{\"Vers\":1,\"WSID\":1001,\"RecentSyncs\":1,\"ERRORCYCLES\":1,\"CleanCycles\":0,"
      "\"ABENDS\":0,\"TotalSyncs\":1,\"AvgTime\":1000,\"AvgFiles\":2,\"AvgFolders\":1,"
      "\"UploadErrs\":1,\"DownloadErrs\":0}",
      server_->StatisticsReports()[0]);
  EXPECT_TRUE(stats_->Events().empty());
  // Success removes the event rows and zeroes both cycle counters but keeps the last complete
  // cycle. The second report therefore shows RecentSyncs 0 while TotalSyncs is still 1.
  EXPECT_EQ("1|0|0", stats_->Overview());

  Report();
  ASSERT_EQ(2u, server_->StatisticsReports().size());
  EXPECT_NE(std::string::npos, server_->StatisticsReports()[1].find("\"RecentSyncs\":0,"));
  EXPECT_NE(std::string::npos, server_->StatisticsReports()[1].find("\"TotalSyncs\":1,"));
}

TEST_F(StatsPhoneHomeTest, DefaultIntervalReportsOnceADay) {
  ErrorCycle(5);
  // Nothing is posted although a cycle is waiting: a new database counts its day from its
  // creation.
  Report();
  EXPECT_TRUE(server_->StatisticsReports().empty()) << "a new database is not due";
  MakeDue();
  Report();
  EXPECT_EQ(1u, server_->StatisticsReports().size());
  Report();
  EXPECT_EQ(1u, server_->StatisticsReports().size()) << "the success started a new day";
}

TEST_F(StatsPhoneHomeTest, RefusedPostLeavesTheDatabaseUntouched) {
  SetInterval(L"0");
  ErrorCycle(7);
  // A recognisable old time. If the refused post updated the column, the value read back at the
  // end would no longer be 1000.
  stats_->Raw().MustExec("UPDATE StatisticsOverview SET LastStatConnect = 1000");
  // Taken before the failing call, so the comparison covers each row and not just their number.
  const std::vector<std::string> events = stats_->Events();
  server_->Faults().Add(ZEVRef::FaultInjector::Rule::Status("/system/statistics", 500, 100));
  ZEVTest::LogLines log;
  Report();
  EXPECT_TRUE(server_->StatisticsReports().empty());
  EXPECT_FALSE(log.Containing("Error logging statistics to server").empty());
  EXPECT_EQ(events, stats_->Events());
  EXPECT_EQ("1|1|0", stats_->Overview());
  EXPECT_EQ("1000", stats_->Raw().Value("SELECT LastStatConnect FROM StatisticsOverview"));

  server_->Faults().Clear();
  // The interval is still 0 and the data was kept, so the same cycle goes out now and is cleared
  // only after this success.
  Report();
  EXPECT_EQ(1u, server_->StatisticsReports().size()) << "the next call posts again";
  EXPECT_TRUE(stats_->Events().empty());
}

TEST_F(StatsPhoneHomeTest, BadIntervalTextFallsBackToADayWithOneWarning) {
  SetInterval(L"x");
  ZEVTest::LogLines log;
  Report();
  // The second call meets the same bad text but must not log it again; the count below expects one
  // line for both.
  Report();
  EXPECT_TRUE(server_->StatisticsReports().empty());
  EXPECT_EQ(1u, log.Containing("StatisticsInterval \"x\"").size());
  MakeDue();
  Report();
  EXPECT_EQ(1u, server_->StatisticsReports().size()) << "the loop goes on and reports when due";
}

TEST_F(StatsPhoneHomeTest, DeletedOverviewRowIsMadeAgainAndNotDue) {
  SetInterval(L"0");
  ErrorCycle(3);
  // Deleted behind the back of the open db_, after the cycle had already been counted.
  stats_->Raw().MustExec("DELETE FROM StatisticsOverview");
  // Even at interval 0 this call posts nothing. It only puts back a row with zero counters, and
  // the next call finds that row and reports.
  Report();
  EXPECT_TRUE(server_->StatisticsReports().empty());
  EXPECT_EQ("0|0|0", stats_->Overview());
  Report();
  EXPECT_EQ(1u, server_->StatisticsReports().size()) << "the loop goes on";
}

TEST_F(StatsPhoneHomeTest, FailuresInsideTheReportAreCaught) {
  SetInterval(L"0");
  // A damaged events table: building the line fails; nothing is posted.
  stats_->Raw().MustExec("DROP TABLE EventsList");
  ZEVTest::LogLines log;
  // The call has to return normally. The failure shows up only in the log, and an escaping
  // exception would fail the test.
  Report();
  EXPECT_TRUE(server_->StatisticsReports().empty());
  EXPECT_FALSE(log.Containing("Phone home failed").empty());
}

}  // namespace
