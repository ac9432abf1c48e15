#pragma once

#include <cstdint>
#include <string>

#include <QPointer>
#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "agent/notify/NotificationCallbackInterface.h"
#include "agent/notify/NotificationWindowController.h"

namespace ZEV {

class NotificationManagerWindowCloseEvent;
class NotificationWindowOnClickHandler;

// One shown notification: a desktop notification when a notification service answers on the
// session bus, otherwise a small window of the agent's own in the top-right corner that
// closes after its display time. A click runs the notification's action.
//
// Thread contract: main thread only.
class NotificationUX : public NotificationCallbackInterface,
                       public boost::enable_shared_from_this<NotificationUX> {
 public:
  // At launch: starts asking the session bus for a notification service and listens for
  // clicks and closings of desktop notifications.
  static void InitNotificationUX();
  // At quit: closes the desktop notifications of this run and stops listening.
  static void ShutdownNotificationUX();

  static boost::shared_ptr<NotificationUX> CreateInstance(
      const std::wstring& text, const boost::shared_ptr<NotificationWindowOnClickHandler>& handler,
      const boost::shared_ptr<NotificationManagerWindowCloseEvent>& windowCloseEvent,
      int displayTime);
  ~NotificationUX() override;
  NotificationUX(const NotificationUX&) = delete;
  NotificationUX& operator=(const NotificationUX&) = delete;

  void ShowNotificationUX();
  void MoveUp();
  void MoveDown();
  void WindowClose() override;
  void WindowClick() override;

  // Closes it now without telling the manager (at quit).
  void Dismiss();
  // The notification service closed it, or could not show it.
  void ServiceClosed();
  void ServiceRefused();

  const std::wstring& Text() const { return mText; }
  bool UsesNotificationCenter() const { return mUsesNotificationCenter; }
  std::wstring ClickAction() const;
  NotificationWindowController* Window() const { return mWindowController.data(); }

 private:
  NotificationUX(const std::wstring& text,
                 const boost::shared_ptr<NotificationWindowOnClickHandler>& handler,
                 const boost::shared_ptr<NotificationManagerWindowCloseEvent>& windowCloseEvent,
                 int displayTime);

  void ShowInOwnWindow();

  std::wstring mText;
  boost::shared_ptr<NotificationWindowOnClickHandler> mClickHandler;
  // Weak: the manager owns its notifications.
  boost::weak_ptr<NotificationManagerWindowCloseEvent> mWindowCloseEvent;
  int mDisplayTime = 0;
  // The window deletes itself when it closes; it may outlive this object.
  QPointer<NotificationWindowController> mWindowController;
  bool mUsesNotificationCenter = false;
};

}  // namespace ZEV
