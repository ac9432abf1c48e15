/*
 * Listens for three file-state notifications on the default notification centre and passes the
 * path each one carries, as UTF-8, to a single callback. The callback does not learn which of the
 * three states was reported.
 */
#include "agent/FileStateObserver.h"

#include "events/SynchronizationState.h"
#include "foundation/TextUtils.h"

namespace ZEV {

FileStateObserver::FileStateObserver(std::function<void(const std::string&)> onChanged)
    : mOnChanged(std::move(onChanged)) {
  for (const wchar_t* name : {kFileUnsyncedNotification, kFileSynchronizingNotification,
                              kFileSyncedNotification}) {
    mObservers.push_back(
        NotificationCenter::Default().AddObserver(name, [this](const Notification& notification) {
          const auto path = notification.userInfo.find(kFilePathKey);
          // A notification without a path is ignored.
          if (path != notification.userInfo.end()) {
            mOnChanged(WideToUTF8(path->second));
          }
        }));
  }
}

FileStateObserver::~FileStateObserver() {
  // The registered handlers capture this, so they must not outlive the object.
  for (const NotificationCenter::ObserverID id : mObservers) {
    NotificationCenter::Default().RemoveObserver(id);
  }
}

}  // namespace ZEV
