/*
 * Puts one notification on screen by one of two routes, the desktop's notification service or a
 * window of its own. The constructor picks the route, and a refusal by the service switches to the
 * window later. Both routes share one ending: WindowClick runs the stored action and WindowClose
 * reports to the manager, which is held weakly. Showing and closing use shared_from_this, so the
 * object must already be owned by a shared_ptr, which CreateInstance and the private constructor
 * ensure.
 */
#include "agent/notify/NotificationUX.h"

#include "agent/notify/DesktopNotifications.h"
#include "agent/notify/NotificationManagerWindowCloseEvent.h"
#include "agent/notify/NotificationWindowController.h"
#include "agent/notify/NotificationWindowOnClickHandler.h"

namespace ZEV {

void NotificationUX::InitNotificationUX() { DesktopNotifications::Start(); }

void NotificationUX::ShutdownNotificationUX() {
  DesktopNotifications::Stop();
  NotificationWindowController::CloseAll();
}

boost::shared_ptr<NotificationUX> NotificationUX::CreateInstance(
    const std::wstring& text, const boost::shared_ptr<NotificationWindowOnClickHandler>& handler,
    const boost::shared_ptr<NotificationManagerWindowCloseEvent>& windowCloseEvent,
    int displayTime) {
  return boost::shared_ptr<NotificationUX>(
      new NotificationUX(text, handler, windowCloseEvent, displayTime));
}

// A null handler is replaced by the do-nothing action, so showing, clicking and serialising can
// use mClickHandler without a test.
NotificationUX::NotificationUX(
    const std::wstring& text, const boost::shared_ptr<NotificationWindowOnClickHandler>& handler,
    const boost::shared_ptr<NotificationManagerWindowCloseEvent>& windowCloseEvent,
    int displayTime)
    : mText(text),
      mClickHandler(handler ? handler
                            : boost::shared_ptr<NotificationWindowOnClickHandler>(
                                  new OnNotificationClickNULL)),
      mWindowCloseEvent(windowCloseEvent),
      mDisplayTime(displayTime) {
  const DesktopNotifications* service = DesktopNotifications::Instance();
  mUsesNotificationCenter = service != nullptr && service->Available();
}

// An own window still open (its manager forgot it) closes by its timer; it calls nothing
// then, as it only holds this object weakly.
NotificationUX::~NotificationUX() = default;

// The service pointer is not tested here, since the flag was set from a non-null service in the
// constructor; the service must still exist when this is called.
void NotificationUX::ShowNotificationUX() {
  if (mUsesNotificationCenter) {
    DesktopNotifications::Instance()->Show(shared_from_this(), mText, mClickHandler->serialize());
  } else {
    ShowInOwnWindow();
  }
}

void NotificationUX::ShowInOwnWindow() {
  // Cleared for the path through ServiceRefused, so that a later Dismiss closes the window instead
  // of asking the service.
  mUsesNotificationCenter = false;
  auto* window = new NotificationWindowController;
  window->setCallback(boost::weak_ptr<NotificationCallbackInterface>(shared_from_this()));
  window->setMessageStr(mText);
  mWindowController = window;
  window->run();
  window->setTimer(mDisplayTime);
}

// Does nothing for a desktop notification or a window already closed, as the QPointer is null in
// both cases.
void NotificationUX::MoveUp() {
  if (NotificationWindowController* window = mWindowController.data()) {
    window->moveUpInChain();
  }
}

void NotificationUX::MoveDown() {
  if (NotificationWindowController* window = mWindowController.data()) {
    window->moveDownInChain();
  }
}

void NotificationUX::WindowClose() {
  // Kept alive through the manager's call, which drops the manager's reference.
  const boost::shared_ptr<NotificationUX> self = shared_from_this();
  if (const boost::shared_ptr<NotificationManagerWindowCloseEvent> manager =
          mWindowCloseEvent.lock()) {
    manager->WindowClosed(self);
  }
}

void NotificationUX::WindowClick() { mClickHandler->NotificationWindowOnClick(); }

std::wstring NotificationUX::ClickAction() const { return mClickHandler->serialize(); }

void NotificationUX::Dismiss() {
  if (mUsesNotificationCenter) {
    if (DesktopNotifications* service = DesktopNotifications::Instance()) {
      service->Close(shared_from_this());
    }
    return;
  }
  if (NotificationWindowController* window = mWindowController.data()) {
    // Detached before the delete, so that nothing the window does on its way out reaches
    // WindowClose and the manager.
    window->setCallback(boost::weak_ptr<NotificationCallbackInterface>());
    delete window;
  }
}

// Desktop notifications leave the list when the service closes them, so that the list holds
// only what is on screen and later passes are not all summarised.
void NotificationUX::ServiceClosed() { WindowClose(); }

void NotificationUX::ServiceRefused() { ShowInOwnWindow(); }

}  // namespace ZEV
