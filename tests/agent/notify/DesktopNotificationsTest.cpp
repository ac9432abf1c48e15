// Notifications through the desktop's notification service, played by this test on the
// private session bus the test program runs on.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "agent/AgentTestSupport.h"
#include "agent/notify/DesktopNotifications.h"
#include "agent/notify/NotificationManager.h"
#include "agent/notify/NotificationMessages.h"
#include "agent/notify/NotificationUX.h"
#include "agent/notify/NotificationWindowOnClickHandler.h"
#include "agent/notify/NotifyTestSupport.h"
#include "foundation/IPreferences.h"

namespace {

// Used in two roles: the bus name the fake service claims and the interface name of the signals it
// sends.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The service's side, on a bus connection of its own as a separate program would have.
class FakeNotificationService : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  // The capabilities are what the agent gets back when it asks, so each test picks them to steer
  // how a message is sent, for instance with or without "body-markup". The named connection is
  // separate from sessionBus(), which the agent uses.
  explicit FakeNotificationService(QStringList capabilities)
      : mCapabilities(std::move(capabilities)),
        mBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                           QStringLiteral("fake-notification-service"))) {
    // The object is registered before the name is claimed, so a caller that sees the name on the
    // bus already finds something to answer it. Only slots are exported, which keeps Emit() out of
    // reach over the bus.
    mBus.registerObject(kPath, this, QDBusConnection::ExportAllSlots);
    mBus.registerService(kService);
  }
  // Undoes the constructor in reverse, giving up the name while the object can still answer.
  // Dropping the connection's name lets the next test open its own service under the same one.
  ~FakeNotificationService() override {
    mBus.unregisterService(kService);
    mBus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-notification-service"));
  }

  // Sends over mBus, so the bus stamps the signal with the service's own sender. The arguments
  // keep their QVariant types on the wire, which is why ids are passed as uint(41) and not as a
  // plain int.
  void Emit(const QString& name, const QVariantList& arguments) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, name);
    signal.setArguments(arguments);
    mBus.send(signal);
  }

  struct Notification {
    QString appName, summary, body;
    QStringList actions;
  };
  // Filled by the slots below, which run from the event loop of the test's thread. A test
  // therefore has to wait with events before it reads this or closed.
  std::vector<Notification> notified;
  std::vector<uint> closed;

 public slots:
  QStringList GetCapabilities() { return mCapabilities; }
  // The unnamed parameters are the replaced id, icon, hints and timeout; they must stay for the
  // D-Bus signature to match. The id returned is the number of calls so far plus 40: the first
  // notification is 41, the second 42, and the tests count on these values.
  uint Notify(const QString& appName, uint, const QString&, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap&, int) {
    notified.push_back(Notification{appName, summary, body, actions});
    return static_cast<uint>(notified.size()) + 40;
  }
  // Only records the id. No NotificationClosed goes back, so a test that needs one sends it
  // through Emit().
  void CloseNotification(uint id) { closed.push_back(id); }

 private:
  QStringList mCapabilities;
  QDBusConnection mBus;
};

class DesktopNotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fetched before the asserts, because gtest still runs TearDown after a fatal failure in
    // SetUp, and TearDown uses the pointer.
    manager_ = ZEV::NotificationManager::Instance();
    // sessionBus() connects on its first use and then keeps that connection, so the private bus
    // has to be in place before it is asked.
    ASSERT_TRUE(ZEVTest::UsePrivateSessionBus()) << "runs under dbus-run-session";
    ZEVTest::TestApplication();
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    ZEV::IPreferences::Instance()->SetSetting(L"Notifications", true);
  }
  // The manager outlives a test, so messages left here would count in the next one. A fake service
  // local to the test body is already destroyed by now.
  void TearDown() override {
    manager_->CloseAllMessages();
    ZEV::NotificationUX::ShutdownNotificationUX();
  }

  // Starts the agent's side and waits until it has the service's answer.
  void StartAgentSide() {
    // Tests construct the fake service before calling this, so there is someone on the bus to
    // answer. Without one Available() would stay false and the wait would fail.
    ZEV::NotificationUX::InitNotificationUX();
    ASSERT_TRUE(ZEVTest::WaitWithEvents(
        [] { return ZEV::DesktopNotifications::Instance()->Available(); }));
  }

  // The Immediate type shows the message at once, with no call to ShowAllMessages().
  void ShowOpenFolder(const std::wstring& text, const std::wstring& path) {
    manager_->AddMessage(text, boost::make_shared<ZEV::OnNotificationClickOpenFolder>(path),
                         ZEV::Immediate);
  }

  boost::shared_ptr<ZEV::NotificationManager> manager_;
};

TEST_F(DesktopNotificationsTest, AClickRunsTheActionOnceAndClosingForgetsIt) {
  ZEVTest::ScopedUIAppManager app;
  // Without "body-markup" the body must arrive as plain text: the highlighting is dropped and the
  // "<b>&x" of the file name stays as typed.
  FakeNotificationService service({QStringLiteral("actions"), QStringLiteral("body")});
  StartAgentSide();
  ShowOpenFolder(ZEV::FileAddedMessage(L"<b>&x", L"", false), L"/w/a:b");
  ASSERT_TRUE(ZEVTest::WaitWithEvents([&] { return service.notified.size() == 1; }));
  EXPECT_EQ(QStringLiteral("Tarnwick"), service.notified[0].appName);
  EXPECT_EQ(QStringLiteral("Tarnwick"), service.notified[0].summary);
  EXPECT_EQ(QStringLiteral("<b>&x was added to Tarnwick"), service.notified[0].body);
  EXPECT_TRUE(service.notified[0].actions.contains(QStringLiteral("default")));
  ASSERT_EQ(1u, manager_->Shown().size());
  EXPECT_TRUE(manager_->Shown()[0]->UsesNotificationCenter());
  // notified fills when the call reaches the service, but the agent learns id 41 only from the
  // reply. Signals sent before that could not be matched to the message.
  ASSERT_TRUE(ZEVTest::WaitWithEvents(
      [] { return ZEV::DesktopNotifications::Instance()->ShownCount() == 1; }));

  // Signals from one sender arrive in order. Once the closing of 41 has emptied Shown(), both
  // actions before it have been handled, so the single recorded call proves that 41 ran and 99 did
  // not.
  service.Emit(QStringLiteral("ActionInvoked"), {uint(41), QStringLiteral("default")});
  service.Emit(QStringLiteral("ActionInvoked"), {uint(99), QStringLiteral("default")});  // not ours
  service.Emit(QStringLiteral("NotificationClosed"), {uint(41), uint(2)});
  ASSERT_TRUE(ZEVTest::WaitWithEvents([&] { return manager_->Shown().empty(); }));
  EXPECT_EQ(std::vector<std::wstring>{L"folder /w/a:b"}, app.UI().calls);
  EXPECT_EQ(0u, ZEV::DesktopNotifications::Instance()->ShownCount());
}

TEST_F(DesktopNotificationsTest, OnlyTheServiceItselfIsListenedTo) {
  ZEVTest::ScopedUIAppManager app;
  FakeNotificationService service({QStringLiteral("actions")});
  StartAgentSide();
  ShowOpenFolder(L"impostor bait", L"/w/x");
  // If the forgeries came before id 41 was known, they would be ignored as naming a stranger's
  // notification, and the test would pass without testing the sender.
  ASSERT_TRUE(ZEVTest::WaitWithEvents(
      [] { return ZEV::DesktopNotifications::Instance()->ShownCount() == 1; }));

  // Another program on the bus sends the same signals under the service's interface.
  QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                        QStringLiteral("impostor"));
  // Path, interface, member and id all match the real thing, which leaves the sender as the only
  // difference the agent can go by.
  QDBusMessage forged = QDBusMessage::createSignal(kPath, kService, QStringLiteral("ActionInvoked"));
  forged << uint(41) << QStringLiteral("default");
  other.send(forged);
  QDBusMessage forgedClose =
      QDBusMessage::createSignal(kPath, kService, QStringLiteral("NotificationClosed"));
  forgedClose << uint(41) << uint(2);
  other.send(forgedClose);
  QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));

  // The service's own closing, sent after the forgeries, is the one that arrives.
  service.Emit(QStringLiteral("NotificationClosed"), {uint(41), uint(2)});
  ASSERT_TRUE(ZEVTest::WaitWithEvents([&] { return manager_->Shown().empty(); }));
  // A forged action taken as real would have left "folder /w/x" here.
  EXPECT_TRUE(app.UI().calls.empty());
}

TEST_F(DesktopNotificationsTest, AServiceThatReadsMarkupGetsBoldSpans) {
  FakeNotificationService service({QStringLiteral("body"), QStringLiteral("body-markup")});
  StartAgentSide();
  ShowOpenFolder(ZEV::FileAddedMessage(L"<b>&x", L"", false), L"/w");
  ASSERT_TRUE(ZEVTest::WaitWithEvents([&] { return service.notified.size() == 1; }));
  // The name's own characters are escaped while the highlighting around it becomes a real bold
  // span, so "<b>&x" turns into "&lt;b&gt;&amp;x" inside <b> and </b>.
  EXPECT_EQ(QStringLiteral("<b>&lt;b&gt;&amp;x</b> was added to Tarnwick"),
            service.notified[0].body);
}

TEST_F(DesktopNotificationsTest, QuittingClosesWhatIsStillShown) {
  FakeNotificationService service({QStringLiteral("body")});
  StartAgentSide();
  ShowOpenFolder(L"first", L"/w");
  ShowOpenFolder(L"second", L"/w");
  // Closing needs the ids from the replies, so both have to be back before the shutdown starts.
  ASSERT_TRUE(ZEVTest::WaitWithEvents(
      [] { return ZEV::DesktopNotifications::Instance()->ShownCount() == 2; }));
  // The manager forgets its messages first, yet the service must still be told to close 41 and 42.
  // TearDown repeats the shutdown, so it has to bear a second call.
  manager_->HideAllMessages();
  ZEV::NotificationUX::ShutdownNotificationUX();
  ASSERT_TRUE(ZEVTest::WaitWithEvents([&] { return service.closed.size() == 2; }));
  EXPECT_EQ((std::vector<uint>{41, 42}), service.closed);
}

TEST_F(DesktopNotificationsTest, WithoutAServiceTheAgentsOwnWindowsAreUsed) {
  ZEV::NotificationUX::InitNotificationUX();
  // StartAgentSide() is no use here, as it waits for Available() to become true. The ready signal
  // also comes when there is no service, and only after it does a false Available() mean "no" and
  // not "not yet known".
  bool answered = false;
  QObject::connect(ZEV::DesktopNotifications::Instance(), &ZEV::DesktopNotifications::ready,
                   [&] { answered = true; });
  ASSERT_TRUE(ZEVTest::WaitWithEvents([&] { return answered; }));
  EXPECT_FALSE(ZEV::DesktopNotifications::Instance()->Available());
  manager_->AddMessage(L"own window", boost::shared_ptr<ZEV::NotificationWindowOnClickHandler>(), ZEV::Immediate);
  // No waiting is needed: an own window exists as soon as AddMessage() returns, unlike a
  // notification that has to cross the bus.
  ASSERT_EQ(1u, manager_->Shown().size());
  EXPECT_FALSE(manager_->Shown()[0]->UsesNotificationCenter());
  EXPECT_NE(nullptr, manager_->Shown()[0]->Window());
}

}  // namespace

#include "DesktopNotificationsTest.moc"
