/*
 * Decides at each check which warnings about storage, pausing, connection and folder or file
 * limits are due, and queues them as alerts. Each notice keeps in the preferences a time D before
 * which it stays quiet; Due reads it, moves it forward when the notice is shown and deletes it
 * when the condition has ended. CheckForOverLimit runs the notices in a fixed order, and the Show
 * methods build the text and click action. The only state in memory is the start-up flag, so the
 * intervals outlast a restart as far as the preferences do.
 */
#include "agent/notify/OverLimitChecker.h"

#include <ctime>
#include <functional>

#include <boost/shared_ptr.hpp>

#include "agent/notify/IOverLimitConditions.h"
#include "agent/notify/NotificationManager.h"
#include "agent/notify/NotificationMessages.h"
#include "agent/notify/NotificationWindowOnClickHandler.h"
#include "agent/notify/UIControllerOverLimitConditions.h"
#include "foundation/DecimalText.h"
#include "foundation/FileSystem.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {
namespace {

using Handler = boost::shared_ptr<NotificationWindowOnClickHandler>;

// True until the first check has run to its end, and again after ResetStartUp.
bool isStartUpSync = true;

void ShowAlert(const std::wstring& text, Handler action) {
  NotificationManager::Instance()->AddMessage(text, action, Alert);
}

void Warn(const wchar_t* key, const std::wstring& text, const wchar_t* consequence) {
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kNotifications,
               key << L" \"" << text << L"\" is not a whole number: " << consequence);
}

// T or R: the setting, or its default when absent or not a whole number.
std::int64_t Setting(const wchar_t* key, std::int64_t fallback) {
  const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  if (!preferences->SettingExists(key)) {
    return fallback;
  }
  // Read as text and parsed here, so that a malformed value is logged and replaced by the default
  // instead of being taken as some number.
  const std::wstring text = preferences->GetStringSetting(key, L"");
  long long value = 0;
  if (!ParseDecimalInt64(text, value)) {
    Warn(key, text, L"using the default");
    return fallback;
  }
  return value;
}

// D, when set to a whole number.
bool DisplayAfter(const wchar_t* key, std::int64_t& when) {
  const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  if (!preferences->SettingExists(key)) {
    return false;
  }
  const std::wstring text = preferences->GetStringSetting(key, L"0");
  long long value = 0;
  if (!ParseDecimalInt64(text, value)) {
    Warn(key, text, L"taken as not set");
    return false;
  }
  // The output is written on success alone; after a false return the caller's value is unchanged.
  when = value;
  return true;
}

// One notice's inputs for Due: whether its condition holds, the setting and default for its
// interval in seconds, and the key under which D is stored.
struct Check {
  bool condition;
  const wchar_t* timeoutKey;
  std::int64_t timeoutDefault;
  const wchar_t* displayAfterKey;
  bool showAlways;        // whatever D holds (the paused notice at the first check)
  bool showWithoutD = true;  // a retry count is shown first exactly at its threshold
};

// Whether the notice is due now; D is advanced when it is.
bool Due(const Check& check, std::int64_t now) {
  const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  if (!check.condition) {
    // Forgetting D when the condition ends lets the next occurrence be shown without waiting out
    // the old interval.
    preferences->DeleteSetting(check.displayAfterKey);
    return false;
  }
  // With now = 1000 and the default 14400, D becomes 15400. The comparison below is strict, so a
  // check at 15400 stays quiet and one at 15401 shows the notice again.
  const std::int64_t next = now + Setting(check.timeoutKey, check.timeoutDefault);
  std::int64_t displayAfter = 0;
  bool due = false;
  if (check.showAlways) {
    due = true;
  } else if (DisplayAfter(check.displayAfterKey, displayAfter)) {
    due = displayAfter < now;
  } else {
    // With a threshold of 5 and no D stored, a retry count of 5 is due but 6 is not; once D has
    // been stored, higher counts follow the interval.
    due = check.showWithoutD;
  }
  // D stays put while the notice is not due; moving it at every check would keep pushing the next
  // showing away.
  if (due) {
    preferences->SetSetting(check.displayAfterKey, std::to_wstring(next));
  }
  return due;
}

int RetryThreshold(const wchar_t* key) { return static_cast<int>(Setting(key, 5)); }

// The single-path notice when exactly one path is listed (nothing when it has gone since),
// the aggregate one otherwise.
void ShowPathNotice(const IOverLimitConditions::PathList& paths,
                    const std::function<std::wstring(const std::wstring&)>& single,
                    const std::wstring& aggregate) {
  // An empty list also gets the aggregate text, so front() below is reached with exactly one path.
  if (paths.size() != 1) {
    ShowAlert(aggregate, Handler(new OnNotificationClickOpenRootFolder));
    return;
  }
  const std::wstring& path = paths.front();
  // Due has already moved D by now, so a vanished path shows nothing and still uses up the
  // interval.
  if (!ZEVFS::FileExists(path)) {
    return;
  }
  ShowAlert(single(ZEVFS::GetFileName(path)), Handler(new OnNotificationClickOpenFile(path)));
}

}  // namespace

void OverLimitChecker::CheckForOverLimit() {
  UIControllerOverLimitConditions conditions;
  CheckForOverLimit(conditions, static_cast<std::int64_t>(std::time(nullptr)));
}

// Due must be called for every notice even when its condition is false, since that call is what
// clears the stored D. The time is passed in, so all notices of one check compare against the same
// second.
void OverLimitChecker::CheckForOverLimit(IOverLimitConditions& c, std::int64_t now) {
  if (Due({c.HasExceededAvailableStorage(), L"StorageQuotaTimeout", 14400,
           L"StorageQuotaDisplayAfter", false},
          now)) {
    ShowQuotaExceededMessage();
  }
  // Read once for the whole check. Pausing makes the later conditions false, which silences them
  // and also clears their D, so limit notices that still apply can appear at the first check after
  // resuming. The storage notice above does not depend on it.
  const bool paused = c.IsPaused();
  // At the first check a paused state is announced even if D lies in the future; when not paused,
  // the flag has no effect because Due tests the condition first.
  if (Due({paused, L"SyncPausedTimeout", 14400, L"SyncPausedDisplayAfter", isStartUpSync},
          now)) {
    ShowSyncPausedMessage();
  }
  const int connectionRetries = c.GetConnectionRetries();
  const int connectionThreshold = RetryThreshold(L"NoInternetConnectionRetries");
  // The condition holds from the threshold upwards, while the equality in the last field limits
  // the first showing to the exact count. A count back below the threshold clears D and starts the
  // cycle afresh.
  if (Due({!paused && connectionRetries >= connectionThreshold, L"NoInternetConnectionTimeout",
           3600, L"NoInternetConnectionDisplayAfter", false,
           connectionRetries == connectionThreshold},
          now)) {
    ShowNoInternetConnectionMessage();
  }
  const int timeoutRetries = c.GetTimeoutRetries();
  const int timeoutThreshold = RetryThreshold(L"TimeoutRetries");
  if (Due({!paused && timeoutRetries >= timeoutThreshold, L"TimeoutTimeout", 3600,
           L"TimeoutDisplayAfter", false, timeoutRetries == timeoutThreshold},
          now)) {
    ShowInternetTimeoutMessage();
  }
  if (Due({!paused && c.HasUploadFolderFileLimitError(), L"FolderLimitTimeout", 14400,
           L"FolderFileLimitDisplayAfter", false},
          now)) {
    ShowFolderFileLimitErrorMessage(c);
  }
  if (Due({!paused && c.HasDownloadAccessDeniedError(), L"AccessDeniedTimeout", 3600,
           L"AccessDeniedDisplayAfter", false},
          now)) {
    ShowFileAccessDeniedErrorMessage(c);
  }
  // Shares the FolderLimitTimeout interval with the file-count notice above but keeps its own D,
  // so showing one does not delay the other.
  if (Due({!paused && c.HasUploadFolderFolderLimitError(), L"FolderLimitTimeout", 14400,
           L"FolderFolderLimitDisplayAfter", false},
          now)) {
    ShowFolderFolderLimitErrorMessage(c);
  }
  if (Due({!paused && c.HasUploadFileSizeExceededError(), L"FileSizeLimitTimeout", 14400,
           L"FileSizeLimitDisplayAfter", false},
          now)) {
    ShowFileSizeLimitMessage(c);
  }
  // Cleared whether or not sync was paused, so a pause that begins later goes by its D.
  isStartUpSync = false;
}

void OverLimitChecker::ShowQuotaExceededMessage() {
  ShowAlert(OverQuotaMessage(), Handler(new OnNotificationClickViewAccount));
}

void OverLimitChecker::ShowSyncPausedMessage() {
  ShowAlert(SyncPausedMessage(), Handler(new OnNotificationClickNULL));
}

void OverLimitChecker::ShowNoInternetConnectionMessage() {
  ShowAlert(NoInternetConnectionMessage(), Handler(new OnNotificationClickNULL));
}

void OverLimitChecker::ShowInternetTimeoutMessage() {
  ShowAlert(InternetTimeoutMessage(), Handler(new OnNotificationClickNULL));
}

void OverLimitChecker::ShowFolderFileLimitErrorMessage(IOverLimitConditions& c) {
  const std::wstring limit = FormatNumber(c.MaxFilesInFolder());
  // The lambda holds limit by reference, which is enough because ShowPathNotice calls it before
  // returning and does not keep it.
  ShowPathNotice(
      c.GetSessionUploadFolderFileLimitErrorPaths(),
      [&limit](const std::wstring& name) { return FolderFileLimitMessage(name, limit); },
      FolderFileLimitAggregateMessage(limit));
}

void OverLimitChecker::ShowFileAccessDeniedErrorMessage(IOverLimitConditions& c) {
  ShowPathNotice(c.GetSessionDownloadAccessDeniedFilePaths(), &FileInUseLimitMessage,
                 FileInUseAggregateMessage());
}

void OverLimitChecker::ShowFolderFolderLimitErrorMessage(IOverLimitConditions& c) {
  const std::wstring limit = FormatNumber(c.MaxFoldersInFolder());
  ShowPathNotice(
      c.GetSessionUploadFolderFolderLimitErrorPaths(),
      [&limit](const std::wstring& name) { return FolderFolderLimitMessage(name, limit); },
      FolderFolderLimitAggregateMessage(limit));
}

void OverLimitChecker::ShowFileSizeLimitMessage(IOverLimitConditions& c) {
  ShowPathNotice(c.GetSessionUploadFileSizeExceededErrorPaths(), &FileSizeOverLimitMessage,
                 FileSizeOverLimitAggregateMessage());
}

// Makes the next check count as the first again, so a paused state is announced whatever D holds;
// stored times are left alone.
void OverLimitChecker::ResetStartUp() { isStartUpSync = true; }

}  // namespace ZEV
