/*
 * Decides whether a statistics report is due and sends it. DoPhoneHome compares the seconds since
 * the last report with the interval, has the database build the line, posts it through the session
 * and lets the database clean up only on success. Failures that reach the outer handler end in the
 * log.
 */
#include "statistics/StatsPhoneHome.h"

#include <boost/lexical_cast.hpp>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "statistics/SQLitePhoneHomeDatabase.h"
#include "statistics/StatsExceptionLog.h"
#include "statistics/WsStatisticsCall.h"

namespace ZEV {

namespace {

// The same value as the text kDefaultInterval in the header; change both together.
const int kFallbackInterval = 86400;

}  // namespace

int StatsPhoneHome::ReportInterval() {
  const std::wstring text =
      IPreferences::Instance()->GetStringSetting(STATUSINTERVAL, kDefaultInterval);
  try {
    // The whole text has to parse: "3600" gives 3600, while "3600s" throws.
    return boost::lexical_cast<std::int32_t>(text);
  } catch (const boost::bad_lexical_cast&) {
    // Once per bad text: this runs after every pass.
    static std::mutex mutex;
    static std::wstring warned;
    std::lock_guard<std::mutex> lock(mutex);
    if (warned != text) {
      warned = text;
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kStatistics,
                   L"StatisticsInterval \"" << text << L"\" is not a number of seconds; using "
                                            << kFallbackInterval);
    }
    return kFallbackInterval;
  }
}

void StatsPhoneHome::DoPhoneHome(boost::shared_ptr<IStatisticsSession> session) noexcept {
  try {
    const int interval = ReportInterval();
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kStatistics, L"Checking phone home");
    const boost::shared_ptr<IPhoneHomeDatabase> database =
        SQLitePhoneHomeDatabase::PhoneHomeDatabase();
    if (!database) {
      return;
    }
    std::int64_t since = 0;
    try {
      since = database->SecondsSinceLastPhoneHome();
    } catch (const SQLiteDatabaseException&) {
      // This handler has to come before the ApplicationException one, so that a database failure
      // goes to the outer handler and is not taken for a missing overview row.
      throw;
    } catch (const ApplicationException& e) {
      // The overview row went missing: made again with the current time, so
      // the next report is one interval away.
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kStatistics, e.what());
      database->RestoreStatsSummary();
      return;
    }
    // With an interval of 86400, 86399 seconds stops here and 86400 goes on.
    if (since < interval) {
      return;
    }
    const std::wstring line =
        database->GenerateJSONDataLine(session->GetworkspaceInfo().GetWorkspaceID());
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStatistics, line);
    const boost::shared_ptr<WsStatisticsCall> call =
        WsStatisticsCall::CreateInstance(session, line);
    // A refused post or an exception skips the clean, so the events stay for a later report.
    if (call->ExecuteCall()) {
      database->PostReportClean();
    }
  } catch (...) {
    LogStatsException(
        L"static void ZEV::StatsPhoneHome::DoPhoneHome(boost::shared_ptr<"
        L"ZEV::IStatisticsSession>)",
        L"Phone home failed");
  }
}

}  // namespace ZEV
