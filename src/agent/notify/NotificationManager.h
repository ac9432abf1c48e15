#pragma once

#include <string>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include "agent/notify/MessageQueueItem.h"
#include "agent/notify/NotificationManagerWindowCloseEvent.h"

namespace ZEV {

class NotificationUX;

// Turns short texts into notifications. Changes from the server queue up while a pass runs
// and are shown when it ends, folded into at most three summaries once more than five would
// be on screen; alerts are shown at once.
//
// Thread contract: AddMessage of the queued types may come from any thread (the queue and
// the settings are under mMutex); every other operation, and AddMessage of Immediate and
// Alert, on the main thread. mMutex is not recursive.
class NotificationManager : public NotificationManagerWindowCloseEvent,
                            public boost::enable_shared_from_this<NotificationManager> {
 public:
  static boost::shared_ptr<NotificationManager> Instance();

  void AddMessage(const std::wstring& text,
                  const boost::shared_ptr<NotificationWindowOnClickHandler>& handler,
                  NotificationType type);
  void ShowAllMessages();
  void CompressAndDisplayMessages();
  void DisplayMessage(const MessageQueueItem& item);
  void CheckDisplaySettings();
  void WindowClosed(const boost::weak_ptr<NotificationUX>& window) override;
  // Forgets the shown notifications without closing them.
  void HideAllMessages();
  // At quit: closes every shown notification and forgets it.
  void CloseAllMessages();

  // The shown notifications, oldest first (main thread).
  const std::vector<boost::shared_ptr<NotificationUX>>& Shown() const { return mWindows; }
  std::size_t QueuedCount();
  std::vector<MessageQueueItem> Queued();
  int DisplayTime() const { return mDisplayTime; }
  int AlertDisplayTime() const { return mAlertDisplayTime; }

 private:
  NotificationManager() = default;

  int mDisplayTime = 10;
  int mAlertDisplayTime = 30;
  bool mNotificationsEnabled = true;
  std::vector<boost::shared_ptr<NotificationUX>> mWindows;
  std::vector<MessageQueueItem> mMessages;
  boost::mutex mMutex;
};

}  // namespace ZEV
