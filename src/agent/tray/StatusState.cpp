/*
 * Reduces the facts about the agent to one state number, then maps that number to an icon kind and
 * a tooltip. The results depend on the arguments alone. The tooltip needs the facts again because
 * one state, such as kError, covers several causes.
 */
#include "agent/tray/StatusState.h"

namespace ZEV {

// The order of the tests is the priority: a paused agent without a network is kPaused, not kError.
// kSignedIn is never returned from here.
int StatusState::Derive(const StatusFacts& f) {
  if (!f.loggedIn) {
    return kSignedOut;
  }
  if (f.paused) {
    return kPaused;
  }
  if (f.synchronizing) {
    return kSyncing;
  }
  if (f.storageExceeded || !f.networkAvailable || !f.canConnect || f.fileSizeExceeded ||
      f.folderFolderLimit || f.folderFileLimit || f.downloadAccessDenied) {
    return kError;
  }
  return f.synchronized ? kSynchronized : kNotSynchronized;
}

int StatusState::ImageKind(int state) {
  switch (state) {
    case kSignedOut: return 1;
    case kSignedIn: return 0;
    case kSynchronized: return 4;
    // The first animation frame: StatusItem goes on from here through kinds 6 to 13.
    case kSyncing: return 6;
    case kNotSynchronized: return 3;
    case kError: return 2;
    case kPaused: return 5;
    default: return -1;
  }
}

QString StatusState::ToolTipKey(int state, const StatusFacts& f) {
  switch (state) {
    case kSignedOut:
      return QStringLiteral("Tarnwick - Logged out");
    case kSignedIn:
      return QStringLiteral("Tarnwick - Signed in");
    case kSynchronized:
      return QStringLiteral("Tarnwick - All folders are synchronized");
    case kSyncing:
      // Derive ranks a running pass above connection errors, so a connection lost during a pass is
      // reported here.
      if (!f.networkAvailable) {
        return QStringLiteral("Tarnwick - Connecting to the Internet");
      }
      if (!f.canConnect) {
        return QStringLiteral("Tarnwick - Connecting to Tarnwick");
      }
      return QStringLiteral("Tarnwick - Syncing folders");
    case kNotSynchronized:
      return QStringLiteral("Tarnwick - Try syncing again");
    case kError:
      // Several causes can hold at once and the first match wins: with no network and full
      // storage, the tooltip says "Disconnected".
      if (!f.networkAvailable) {
        return QStringLiteral("Tarnwick - Disconnected");
      }
      if (!f.canConnect) {
        return QStringLiteral("Tarnwick - Unable to contact Tarnwick");
      }
      if (f.storageExceeded) {
        return QStringLiteral("Tarnwick - Storage limit reached. Upgrade your account");
      }
      if (f.fileSizeExceeded) {
        return QStringLiteral("Tarnwick - Files exceed allowable size and can not be uploaded");
      }
      if (f.folderFolderLimit) {
        return QStringLiteral("Tarnwick - %1 folders within a folder limit reached")
            .arg(static_cast<qlonglong>(f.foldersPerFolderLimit));
      }
      if (f.folderFileLimit) {
        return QStringLiteral("Tarnwick - %1 files per folder limit reached")
            .arg(static_cast<qlonglong>(f.filesPerFolderLimit));
      }
      if (f.downloadAccessDenied) {
        return QStringLiteral("Tarnwick - File(s) are open and can't be synced");
      }
      return QStringLiteral("Tarnwick - Alert");
    case kPaused:
      return QStringLiteral("Tarnwick - Syncing paused");
    default:
      return QString();
  }
}

}  // namespace ZEV
