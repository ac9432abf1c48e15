#pragma once

#include <cstdint>

namespace ZEV {

class IOverLimitConditions;

// Turns lasting problems (storage full, paused, no connection, repeated time-outs, folder
// limits, open files, files too large) into alerts, each repeated at most once per its
// time-out while it lasts. Per check the settings hold a time-out T in seconds, a
// display-after time D (seconds since 1970) and, for the two retry checks, a retry count R.
// A T or R that is not a whole number counts as absent, a D as not set; each such value is
// logged once per check run.
//
// Thread contract: main thread only (launch, the 120-second timer, the end of a pass).
class OverLimitChecker {
 public:
  // The UI controller's view, the system clock.
  static void CheckForOverLimit();
  static void CheckForOverLimit(IOverLimitConditions& conditions, std::int64_t now);

  static void ShowQuotaExceededMessage();
  static void ShowSyncPausedMessage();
  static void ShowNoInternetConnectionMessage();
  static void ShowInternetTimeoutMessage();
  static void ShowFolderFileLimitErrorMessage(IOverLimitConditions& conditions);
  static void ShowFileAccessDeniedErrorMessage(IOverLimitConditions& conditions);
  static void ShowFolderFolderLimitErrorMessage(IOverLimitConditions& conditions);
  static void ShowFileSizeLimitMessage(IOverLimitConditions& conditions);

  // The next check counts as the first of the process again (tests).
  static void ResetStartUp();
};

}  // namespace ZEV
