#pragma once

// The preference keys as code spells them; the store removes backslashes.
// Defaults belong to the reading sites, except where noted.

namespace ZEV {

namespace WS {
inline constexpr const wchar_t* kWsWorkspaceID = L"WSID";
inline constexpr const wchar_t* kDownloadedVersion = L"UpdateAvailableVersion";
inline constexpr const wchar_t* kMandatoryUpdate = L"MandatoryUpdate";
// Partial local state databases are acceptable.
inline constexpr const wchar_t* kFlexibleConfig = L"FlexibleConfig";
inline constexpr bool kFlexibleConfigDefault = true;
inline constexpr const wchar_t* kSyncPaused = L"SyncPaused";
inline constexpr const wchar_t* kSyncPausedTimeout = L"SyncPausedTimeout";
inline constexpr const wchar_t* kSyncPausedDisplayAfter = L"SyncPausedDisplayAfter";
}  // namespace WS

namespace Debug {
inline constexpr const wchar_t* kLWVSetup = L"LWVSetup";
inline constexpr const wchar_t* kAtomicFolderDelete = L"Atomic\\FolderDelete";
inline constexpr const wchar_t* kKeepTempFiles = L"Debug\\KeepTemp";
inline constexpr const wchar_t* kFileErrorThreshold = L"DebugFileErrorThreshold";
inline constexpr const wchar_t* kFileSkipInterval = L"Debug\\FileSkipInterval";
inline constexpr const wchar_t* kUseAPISecurity = L"Debug\\UseAPISecurity";
inline constexpr const wchar_t* kForceAPISecurityEnforcement =
    L"Debug\\ForceAPISecurityEnforcement";
inline constexpr const wchar_t* kLocalTimeOffset = L"Debug\\LocalTimeOffset";
inline constexpr const wchar_t* kInduceZeroByteDownload = L"InduceZeroByteDownload";
// Downloads fetched ahead of the walk at once (decimal; 0 fetches nothing ahead).
inline constexpr const wchar_t* kDownloadsInFlight = L"DownloadsInFlight";
// Uploads whose bytes are sent ahead of the walk at once (decimal; 0 sends nothing ahead).
inline constexpr const wchar_t* kUploadsInFlight = L"UploadsInFlight";
// Folders whose contents a full listing of the server asks for at once (decimal; 0 or 1 asks
// for one folder at a time).
inline constexpr const wchar_t* kListingsInFlight = L"ListingsInFlight";
inline constexpr const wchar_t* kLogUploadBufferRequests = L"Debug\\LogUploadBufferRequests";
}  // namespace Debug

namespace ZOAPI {
// Read once at start: selects the API context path.
inline constexpr const wchar_t* kUseZQI = L"UseZQI";
}  // namespace ZOAPI

// Automatic update checks are inhibited while this entry exists.
inline constexpr const wchar_t* kAutoupdate = L"AutoUpdate";
inline constexpr const wchar_t* LOG_FILE_IDS = L"LogFileIds";
inline constexpr const wchar_t* STATUSINTERVAL = L"StatisticsInterval";

// User interface.
inline constexpr const wchar_t* PREFS_NOTIFICATIONS = L"Notifications";
inline constexpr const wchar_t* PREFS_NOTIFICATIONDISPLAYTIME = L"NotDisplay";
inline constexpr const wchar_t* PREFS_ALERT_NOTIFICATIONDISPLAYTIME = L"AlertNotDisplay";
inline constexpr const wchar_t* kAccountVerified = L"AccountVerified";
inline constexpr const wchar_t* STRICT_ERROR_HANDLING = L"StrictErrorHandling";
// Tolerance of the relaxed error handling: seconds, errors, passes (decimal
// text; defaults "2400", "50", "10").
inline constexpr const wchar_t* ERROR_TIME_THRESHOLD = L"ErrorTimeThreshold";
inline constexpr const wchar_t* ERROR_THRESHOLD = L"ErrorThreshold";
inline constexpr const wchar_t* ERROR_CYCLE_THRESHOLD = L"ErrorCycleThreshold";
inline constexpr const wchar_t* LAST_SYNCED_TIME = L"LastSyncedAt";
inline constexpr const wchar_t* RAF_REDISPLAY_NOTIFICATION_TIME = L"RAFRedisplayTime";
inline constexpr const wchar_t* HASSEENTUTORIAL = L"HasSeenTutorial";
inline constexpr const wchar_t* DONTSHOWWHATSNEW = L"DontShowWhatsNew";
inline constexpr const wchar_t* HASINSTALLEDSIDEBAR = L"hasInstalledSidebar";
inline constexpr const wchar_t* HASINSTALLEDLOGINITEM = L"hasInstalledUserLoginItem";

// Over-limit notice throttles: interval, next showing, repeat count.
inline constexpr const wchar_t* STORAGEQUOTATIMEOUT = L"StorageQuotaTimeout";
inline constexpr const wchar_t* STORAGEQUOTADISPLAYAFTER = L"StorageQuotaDisplayAfter";
inline constexpr const wchar_t* NOINTERNETCONNECTIONTIMEOUT = L"NoInternetConnectionTimeout";
inline constexpr const wchar_t* NOINTERNETCONNECTIONDISPLAYAFTER =
    L"NoInternetConnectionDisplayAfter";
inline constexpr const wchar_t* NOINTERNETCONNECTION_RETRIES = L"NoInternetConnectionRetries";
inline constexpr const wchar_t* ACCESSDENIEDTIMEOUT = L"AccessDeniedTimeout";
inline constexpr const wchar_t* ACCESSDENIEDDISPLAYAFTER = L"AccessDeniedDisplayAfter";
inline constexpr const wchar_t* FOLDERLIMITTIMEOUT = L"FolderLimitTimeout";
inline constexpr const wchar_t* FOLDERFILELIMITDISPLAYAFTER = L"FolderFileLimitDisplayAfter";
inline constexpr const wchar_t* FOLDERFOLDERLIMITDISPLAYAFTER = L"FolderFolderLimitDisplayAfter";
inline constexpr const wchar_t* FILESIZELIMITTIMEOUT = L"FileSizeLimitTimeout";
inline constexpr const wchar_t* FILESIZELIMITDISPLAYAFTER = L"FileSizeLimitDisplayAfter";
inline constexpr const wchar_t* TIMEOUT_TIMEOUT = L"TimeoutTimeout";
inline constexpr const wchar_t* TIMEOUT_DISPLAYAFTER = L"TimeoutDisplayAfter";
inline constexpr const wchar_t* TIMEOUT_RETRIES = L"TimeoutRetries";

// Whether the workspace storage is exhausted: one of two opaque tokens.
// Readers default to COALESCELEVEL_Y and test for equality with COALESCELEVEL_N.
inline constexpr const wchar_t* COALESCELEVEL = L"CoalesceLevel";
inline constexpr const wchar_t* COALESCELEVEL_Y = L"5e1c0a7d93b2";
inline constexpr const wchar_t* COALESCELEVEL_N = L"c84f26e0b17a";

// The signed-in account and the two secrets kept in the keychain layer under
// that account.
inline constexpr const wchar_t* kUsernameKey = L"Username";
inline constexpr const wchar_t* kUsernameDefault = L"User";
inline constexpr const wchar_t* kAccessIdKey = L"AccessId";
inline constexpr const wchar_t* kSAMLCertKey = L"SAMLCert";

}  // namespace ZEV
