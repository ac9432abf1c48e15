#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <QObject>
#include <QString>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

namespace ZEV {

class NotificationUX;

// The desktop's notification service (org.freedesktop.Notifications on the session bus).
// The service is asked once for its capabilities; until it answers, and when it does not,
// notifications use the agent's own windows. Each notification shown through it keeps its
// serialised click action by the service's id; a click ("default" action) rebuilds and runs
// it, a closing forgets it.
//
// Only signals from the owner of the service's well-known name are listened to.
// Thread contract: main thread only.
class DesktopNotifications : public QObject {
  Q_OBJECT

 public:
  static DesktopNotifications* Start();
  static DesktopNotifications* Instance();
  static void Stop();

  bool Available() const { return mAvailable; }
  bool ReadsMarkup() const { return mReadsMarkup; }
  // What the service was given and still shows.
  std::size_t ShownCount() const { return mShown.size(); }

  void Show(const boost::shared_ptr<NotificationUX>& notification, const std::wstring& text,
            const std::wstring& clickAction);
  void Close(const boost::shared_ptr<NotificationUX>& notification);

 signals:
  // The service answered the question of its capabilities (or failed to).
  void ready();

 private slots:
  void onActionInvoked(uint id, const QString& actionKey);
  void onNotificationClosed(uint id, uint reason);

 private:
  DesktopNotifications();
  ~DesktopNotifications() override;

  struct Shown {
    std::wstring clickAction;
    boost::weak_ptr<NotificationUX> notification;
  };

  bool mAvailable = false;
  bool mReadsMarkup = false;
  std::map<std::uint32_t, Shown> mShown;
};

}  // namespace ZEV
