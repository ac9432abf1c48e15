#pragma once

#include <string>

#include "localdb/RecordPropertyNames.h"  // ZEVSynchronizationState

namespace ZEV {

// The in-process notifications that announce a path's new state, and the
// user-information key of the path (relative to the workspace folder).
extern const wchar_t* const kFileUnsyncedNotification;       // "ZEVFileUnsynced"
extern const wchar_t* const kFileSynchronizingNotification;  // "ZEVFileSyncronizing"
extern const wchar_t* const kFileSyncedNotification;         // "ZEVFileSynced"
extern const wchar_t* const kLocalOnlyUnsyncedNotification;  // "ZEVLocalOnlyUnsynced"
extern const wchar_t* const kFilePathKey;                    // "FilePath"

// The notification name for a state: one of the four above for 0 to 3, the
// empty name (which reaches no observer) for 4 and anything else.
std::wstring FileStateNotificationName(int state);

}  // namespace ZEV
