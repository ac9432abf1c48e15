/*
 * Turns a file's state number into the name of the notification that announces it.
 */
#include "events/SynchronizationState.h"

namespace ZEV {

// A const pointer at namespace scope has internal linkage by default; the extern declarations in
// the included header make these names visible to other source files.
const wchar_t* const kFileUnsyncedNotification = L"ZEVFileUnsynced";
// Spelled so: observers have always listened for this name.
const wchar_t* const kFileSynchronizingNotification = L"ZEVFileSyncronizing";
const wchar_t* const kFileSyncedNotification = L"ZEVFileSynced";
const wchar_t* const kLocalOnlyUnsyncedNotification = L"ZEVLocalOnlyUnsynced";
const wchar_t* const kFilePathKey = L"FilePath";

std::wstring FileStateNotificationName(int state) {
  switch (state) {
    case ZEVOutOfSync:
      return kFileUnsyncedNotification;
    case ZEVSynchronizing:
      return kFileSynchronizingNotification;
    case ZEVSynchronized:
      return kFileSyncedNotification;
    case ZEVLocalContentOnly:
      return kLocalOnlyUnsyncedNotification;
    default:
      return std::wstring();
  }
}

}  // namespace ZEV
