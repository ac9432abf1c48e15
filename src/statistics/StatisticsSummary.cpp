/*
 * Builds the statistics report's JSON text by streaming the summary's numbers directly; only a
 * workspace ID that can't stand as a bare number goes through the JSON library, for quoting and
 * escaping.
 */
#include "statistics/StatisticsSummary.h"

#include <locale>
#include <nlohmann/json.hpp>
#include <sstream>

#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

// A bare JSON number: digits without a leading zero (a lone "0" is fine).
bool IsJSONInteger(const std::wstring& text) {
  // An empty ID or one like "007" therefore ends up quoted, since neither is a valid JSON number.
  if (text.empty() || (text.size() > 1 && text[0] == L'0')) {
    return false;
  }
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') {
      return false;
    }
  }
  return true;
}

std::wstring WorkspaceIDValue(const std::wstring& workspaceID) {
  if (IsJSONInteger(workspaceID)) {
    return workspaceID;
  }
  return UTF8ToWide(nlohmann::json(WideToUTF8(workspaceID)).dump());
}

}  // namespace

std::wstring FormatStatisticsLine(const std::wstring& workspaceID,
                                  const StatisticsSummary& summary) {
  std::wostringstream line;
  // A new stream takes the global locale, whose digit grouping could turn 1234 into 1,234 and
  // break the JSON.
  line.imbue(std::locale::classic());
  // With 2 error cycles, 5 clean ones, 8 begins and 7 ends, RecentSyncs is 7 and ABENDS is 1.
  line << L"{\"Vers\":1" << L",\"WSID\":" << WorkspaceIDValue(workspaceID) << L",\"RecentSyncs\":"
       << summary.errorCycles + summary.cleanCycles << L",\"ERRORCYCLES\":" << summary.errorCycles
       << L",\"CleanCycles\":" << summary.cleanCycles << L",\"ABENDS\":"
       << summary.begins - summary.ends << L",\"TotalSyncs\":" << summary.lastCompleteCycle
       << L",\"AvgTime\":" << summary.averageTime << L",\"AvgFiles\":" << summary.averageFiles
       << L",\"AvgFolders\":" << summary.averageFolders << L",\"UploadErrs\":"
       << summary.uploadErrors << L",\"DownloadErrs\":" << summary.downloadErrors << L"}";
  return line.str();
}

}  // namespace ZEV
