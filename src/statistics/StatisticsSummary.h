#pragma once

#include <cstdint>
#include <string>

namespace ZEV {

// What one report says, as read from the statistics database.
struct StatisticsSummary {
  std::int64_t lastCompleteCycle = 0;
  std::int64_t errorCycles = 0;
  std::int64_t cleanCycles = 0;
  std::int64_t begins = 0;
  std::int64_t ends = 0;
  std::int64_t downloadErrors = 0;
  std::int64_t uploadErrors = 0;
  double averageTime = 0;  // milliseconds
  std::int64_t averageFiles = 0;
  std::int64_t averageFolders = 0;
};

// The report's one line of JSON, twelve members in a fixed order, no blanks;
// "AvgTime" as printf's %g (precision 6) in the classic locale. An all-digit
// workspace ID is written as a bare number; any other as a JSON string.
std::wstring FormatStatisticsLine(const std::wstring& workspaceID,
                                  const StatisticsSummary& summary);

}  // namespace ZEV
