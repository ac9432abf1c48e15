/*
 * Shows notifications through the desktop's D-Bus notification service and routes clicks and
 * closings back to the agent. The constructor subscribes to the service's signals and asks for its
 * capabilities; Show sends a notification and files it in mShown once the service replies with an
 * id. That map links the rest: the signal handlers look up ids in it, Close searches it by
 * notification, and the destructor closes what is left in it. Replies and signals arrive through
 * the event loop, so a notification has no entry until its reply is handled. Notifications are
 * held weakly, so their owners decide how long they live.
 */
#include "agent/notify/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include "agent/notify/NotificationMarkup.h"
#include "agent/notify/NotificationUX.h"
#include "agent/notify/NotificationWindowOnClickHandler.h"
#include "foundation/Log.h"

namespace ZEV {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kTitle = QStringLiteral("Tarnwick");
const QString kDefaultAction = QStringLiteral("default");

// Created by Start and deleted by Stop; null before the first and after the second, so callers of
// Instance must expect null.
DesktopNotifications* sInstance = nullptr;

QDBusMessage Call(const QString& method) {
  return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

DesktopNotifications* DesktopNotifications::Start() {
  if (sInstance == nullptr) {
    sInstance = new DesktopNotifications;
  }
  return sInstance;
}

DesktopNotifications* DesktopNotifications::Instance() { return sInstance; }

void DesktopNotifications::Stop() {
  delete sInstance;
  sInstance = nullptr;
}

DesktopNotifications::DesktopNotifications() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // On this path no signal is subscribed, mAvailable stays false and ready() is not emitted.
  if (!bus.isConnected()) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kNotifications,
                 L"No session bus: notifications use the agent's own windows");
    return;
  }
  // The slots are named by text, so a changed parameter list in the header must be repeated here
  // and in the destructor; the compiler does not notice a mismatch.
  bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
              SLOT(onActionInvoked(uint, QString)));
  bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
              SLOT(onNotificationClosed(uint, uint)));
  // Asked without waiting: a service started on demand may take a moment, and the agent's
  // start must not.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(Call("GetCapabilities")), this);
  // The reply is handled from the event loop, after the constructor has returned, which gives the
  // caller of Start time to connect to ready(). Both flags are set before the signal, so a
  // listener reads their final values.
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* finished) {
            const QDBusPendingReply<QStringList> reply = *finished;
            // The watcher is still emitting its signal here, so it may only be deleted later.
            finished->deleteLater();
            if (reply.isError()) {
              ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kNotifications,
                           L"No notification service ("
                               << reply.error().message().toStdWString()
                               << L"): notifications use the agent's own windows");
            } else {
              mAvailable = true;
              mReadsMarkup = reply.value().contains(QStringLiteral("body-markup"));
            }
            emit ready();
          });
}

DesktopNotifications::~DesktopNotifications() {
  // Calls still waiting for a reply have no id and are not closed here; their watchers are
  // children of this object and go with it.
  QDBusConnection bus = QDBusConnection::sessionBus();
  // Notifications of a run that has ended could only be clicked into nothing.
  for (const auto& entry : mShown) {
    QDBusMessage close = Call(QStringLiteral("CloseNotification"));
    close << entry.first;
    bus.send(close);
  }
  bus.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
  bus.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifications::Show(const boost::shared_ptr<NotificationUX>& notification,
                                const std::wstring& text, const std::wstring& clickAction) {
  // The service renders tags only if it announced body-markup; otherwise it gets plain text, so
  // that no tags show up in the message.
  const std::wstring body =
      mReadsMarkup ? NotificationMarkup::BoldHtml(text) : NotificationMarkup::PlainText(text);
  QDBusMessage notify = Call(QStringLiteral("Notify"));
  // The argument types form the D-Bus signature, so the uint and int casts must stay. The 0 asks
  // for a new notification instead of replacing one, the actions are a list of key and label
  // pairs, and -1 leaves the display time to the service.
  notify << kTitle << uint(0) << QString() << kTitle << QString::fromStdWString(body)
         << QStringList{kDefaultAction, QStringLiteral("Open")} << QVariantMap() << int(-1);
  auto* watcher =
      new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify), this);
  // A weak pointer keeps a slow reply from prolonging the notification's life. The click action is
  // captured by value because it must outlast this call.
  const boost::weak_ptr<NotificationUX> weak = notification;
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, weak, clickAction](QDBusPendingCallWatcher* finished) {
            const QDBusPendingReply<uint> reply = *finished;
            finished->deleteLater();
            const boost::shared_ptr<NotificationUX> shown = weak.lock();
            if (reply.isError()) {
              ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kNotifications,
                           L"The notification service refused a notification: "
                               << reply.error().message().toStdWString());
              if (shown) {
                shown->ServiceRefused();
              }
              return;
            }
            // Recorded even if the notification is already gone; the service's closing signal then
            // removes the entry.
            mShown[reply.value()] = Shown{clickAction, weak};
            if (!shown) {
              // Dismissed while the service was still answering.
              QDBusMessage close = Call(QStringLiteral("CloseNotification"));
              close << reply.value();
              QDBusConnection::sessionBus().send(close);
            }
          });
}

void DesktopNotifications::Close(const boost::shared_ptr<NotificationUX>& notification) {
  // The map is keyed by the service's id, so finding a notification takes a walk through it. One
  // whose reply is still outstanding is not found, and the call does nothing.
  for (auto entry = mShown.begin(); entry != mShown.end(); ++entry) {
    if (entry->second.notification.lock() == notification) {
      QDBusMessage close = Call(QStringLiteral("CloseNotification"));
      close << entry->first;
      QDBusConnection::sessionBus().send(close);
      // Erased at once, so the closing signal that follows finds no entry and ServiceClosed is not
      // called for a closing the agent asked for itself.
      mShown.erase(entry);
      return;
    }
  }
}

void DesktopNotifications::onActionInvoked(uint id, const QString& actionKey) {
  // The click works from the stored text alone, so it still runs after the notification object is
  // gone. The entry stays until the service reports the closing.
  const auto found = mShown.find(id);
  if (found == mShown.end() || actionKey != kDefaultAction) {
    return;  // another program's notification, or an action this one does not offer
  }
  // Rebuilt from its text, as the action of a notification travels with it.
  const std::unique_ptr<NotificationWindowOnClickHandler> handler =
      NotificationWindowOnClickHandler::deserializeNotification(found->second.clickAction);
  if (handler) {
    handler->NotificationWindowOnClick();
  }
}

void DesktopNotifications::onNotificationClosed(uint id, uint) {
  const auto found = mShown.find(id);
  if (found == mShown.end()) {
    return;
  }
  // The pointer is taken before the entry is erased, and the entry is erased before the callback,
  // so ServiceClosed may call Close or change the map without touching a stale iterator.
  const boost::shared_ptr<NotificationUX> notification = found->second.notification.lock();
  mShown.erase(found);
  if (notification) {
    notification->ServiceClosed();
  }
}

}  // namespace ZEV
