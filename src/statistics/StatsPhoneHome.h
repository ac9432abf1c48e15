#pragma once

#include <boost/shared_ptr.hpp>

#include "statistics/IStatisticsSession.h"

namespace ZEV {

// The periodic statistics report: once the interval (preference
// "StatisticsInterval", seconds, default "86400") has passed since the last
// successful report, posts the summary line and, when the server accepts it,
// clears the reported events and counters.
//
// Thread contract: called on the synchronisation thread between two passes;
// never throws, so the synchronisation loop goes on whatever fails here.
class StatsPhoneHome {
 public:
  static constexpr const wchar_t* STATUSINTERVAL = L"StatisticsInterval";
  static constexpr const wchar_t* kDefaultInterval = L"86400";

  static void DoPhoneHome(boost::shared_ptr<IStatisticsSession> session) noexcept;

  // The interval in seconds; a text that is no 32-bit decimal gives 86400,
  // with one warning per distinct bad text.
  static int ReportInterval();
};

}  // namespace ZEV
