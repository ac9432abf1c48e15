// ctest-label: component
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <functional>
#include <string>
#include <vector>

#include "StatsTestSupport.h"
#include "foundation/TextUtils.h"
#include "statistics/SQLitePhoneHomeDatabase.h"

namespace {

using boost::posix_time::milliseconds;
using DB = ZEV::IPhoneHomeDatabase;

// A workspace ID and a set of recorded cycles, with the report text they must produce.
struct LineCase {
  const char* name;
  std::wstring workspaceID;
  std::function<void(DB&)> run;
  std::string expected;  // the whole line, or a part of it when partOnly
  bool partOnly;
};

// A cycle without errors, which counts as clean.
void Cycle(DB& db, long ms, std::int64_t files, std::int64_t folders) {
  db.AddSyncBeginRecord();
  db.AddSyncEndRecord(milliseconds(ms), files, folders);
}

TEST(StatsReportLineTest, LinesFromTheDatabase) {
  const std::vector<LineCase> cases = {
      {"no cycles", L"1001", [](DB&) {},
       "{\"Vers\":1,\"WSID\":1001,\"RecentSyncs\":0,\"ERRORCYCLES\":0,\"CleanCycles\":0,"
       "\"ABENDS\":0,\"TotalSyncs\":0,\"AvgTime\":0,\"AvgFiles\":0,\"AvgFolders\":0,"
       "\"UploadErrs\":0,\"DownloadErrs\":0}",
       false},
      {"two cycles, errors and an abnormal end", L"1001",
       [](DB& db) {
         Cycle(db, 1000, 3, 10);
         db.AddSyncBeginRecord();
         db.AddFileXferError(true, std::runtime_error("u"), false);
         db.AddFileXferError(false, std::runtime_error("d"), false);
         db.AddFileXferError(false, std::runtime_error("d"), false);
         // The averages cover the two finished cycles. Time is (1000 + 2001) / 2 = 1500.5 and
         // keeps its fraction; files are 7 / 2 and folders 21 / 2, cut down to 3 and 10.
         db.AddSyncEndRecord(milliseconds(2001), 4, 11);
         // This begin has no end. It is reported as one ABENDS and is left out of RecentSyncs and
         // the averages.
         db.AddSyncBeginRecord();
       },
       "{\"Vers\":1,\"WSID\":1001,\"RecentSyncs\":2,\"ERRORCYCLES\":1,\"CleanCycles\":1,"
       "\"ABENDS\":1,\"TotalSyncs\":2,\"AvgTime\":1500.5,\"AvgFiles\":3,\"AvgFolders\":10,"
       "\"UploadErrs\":1,\"DownloadErrs\":2}",
       false},
      {"large average in exponent form", L"1001", [](DB& db) { Cycle(db, 1234567, 0, 0); },
       ",\"AvgTime\":1.23457e+06,", true},
      {"fraction rounded to six digits", L"1001",
       [](DB& db) {
         // The sum 24371 divided by 3 is 8123.666..., printed with six significant digits as
         // 8123.67. The same limit turns 1234567 into 1.23457e+06 in the case above.
         Cycle(db, 8123, 0, 0);
         Cycle(db, 8124, 0, 0);
         Cycle(db, 8124, 0, 0);
       },
       ",\"AvgTime\":8123.67,", true},
      {"text workspace ID quoted and escaped", L"ab\"c", [](DB&) {}, ",\"WSID\":\"ab\\\"c\",",
       true},
      {"leading zero is no JSON number", L"007", [](DB&) {}, ",\"WSID\":\"007\",", true},
      {"empty workspace ID", L"", [](DB&) {}, ",\"WSID\":\"\",", true},
      {"zero stays a number", L"0", [](DB&) {}, ",\"WSID\":0,", true},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home per case keeps the cycles of one case out of the averages of the next.
    ZEVTest::StatsHome home;
    boost::shared_ptr<DB> db = ZEV::SQLitePhoneHomeDatabase::PhoneHomeDatabase();
    ASSERT_TRUE(db);
    c.run(*db);
    // The workspace ID is written bare only when its text is a valid JSON number, such as 1001 or
    // 0. Others, including 007 and the empty text, become quoted strings with inner quotes
    // escaped.
    const std::string line = ZEV::WideToUTF8(db->GenerateJSONDataLine(c.workspaceID));
    if (c.partOnly) {
      // The expected parts include the commas on both sides, so a longer number that merely starts
      // with the right digits does not match.
      EXPECT_NE(std::string::npos, line.find(c.expected)) << line;
    } else {
      EXPECT_EQ(c.expected, line);
    }
  }
}

TEST(StatsReportLineTest, MissingOverviewRowIsMadeForTheLine) {
  ZEVTest::StatsHome home;
  boost::shared_ptr<DB> db = ZEV::SQLitePhoneHomeDatabase::PhoneHomeDatabase();
  Cycle(*db, 10, 0, 0);
  // The finished cycle was counted in this row, and its event rows remain in the other table.
  home.Raw().MustExec("DELETE FROM StatisticsOverview");
  const std::string line = ZEV::WideToUTF8(db->GenerateJSONDataLine(L"5"));
  // The row is made again with zeros; the counters are not rebuilt from the remaining events.
  EXPECT_NE(std::string::npos, line.find("\"RecentSyncs\":0,")) << line;
  EXPECT_EQ("0|0|0", home.Overview());
}

}  // namespace
