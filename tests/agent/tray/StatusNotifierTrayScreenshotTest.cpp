// Runs under xvfb-run and dbus-run-session (see the CMake file) with a real StatusNotifierItem
// host, xfce4-panel with its status tray, that the test starts on the private session bus: Qt
// exports the icon and its menu over D-Bus and the panel draws both. The icon must show in every
// state, and every row of the exported menu must carry its title (the panel draws no Qt view).
// Skipped where the panel is missing or does not come up.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <boost/make_shared.hpp>
#include <string>
#include <vector>

#include "agent/AgentTestSupport.h"
#include "agent/tray/FakeTrayServices.h"
#include "agent/tray/QtMessages.h"
#include "agent/tray/StatusItem.h"
#include "agent/tray/TrayHostShots.h"

namespace {

const char* const kWatcher = "org.kde.StatusNotifierWatcher";
// The panel the test lays out lies at the top left of the screen, 30 % of its width (240 pixels)
// and 32 high; its status tray starts at the left. The strip looked at stays clear of its end.
const QRect kPanelStrip(0, 0, 200, 32);

// One panel with the status tray alone, so that the panel starts without asking anything.
const char* const kPanelConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="30"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

struct MenuRow {
  int id = 0;
  std::string type;
  std::string label;
  bool visible = true;
};

// The rows of an exported menu layout, depth first: (id, properties, children).
void ReadLayout(const QDBusArgument& argument, std::vector<MenuRow>& rows) {
  MenuRow row;
  QVariantMap properties;
  argument.beginStructure();
  argument >> row.id >> properties;
  row.type = properties.value(QStringLiteral("type")).toString().toStdString();
  row.label = properties.value(QStringLiteral("label")).toString().toStdString();
  row.visible = properties.value(QStringLiteral("visible"), true).toBool();
  rows.push_back(row);
  argument.beginArray();
  while (!argument.atEnd()) {
    QDBusVariant child;
    argument >> child;
    ReadLayout(child.variant().value<QDBusArgument>(), rows);
  }
  argument.endArray();
  argument.endStructure();
}

class StatusNotifierTray : public ::testing::Test {
 protected:
  StatusNotifierTray() : services_(boost::make_shared<ZEVTest::FakeTrayServices>()) {
    ZEVTest::TestApplication();
    services_->recentlyAdded = 2;
  }

  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "needs an X display (the xvfb test runs this one)";
    }
    const QString panel = QStandardPaths::findExecutable(QStringLiteral("xfce4-panel"));
    if (panel.isEmpty()) {
      GTEST_SKIP() << "xfce4-panel (a StatusNotifierItem host) is not installed";
    }
    if (!QDBusConnection::sessionBus().isConnected()) {
      GTEST_SKIP() << "no session bus (the test runs under dbus-run-session)";
    }
    // The panel's settings in the test's own home; the settings daemon that the bus starts
    // must look there too.
    const QString channels = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) +
                             QStringLiteral("/xfce4/xfconf/xfce-perchannel-xml");
    ASSERT_TRUE(QDir().mkpath(channels));
    QFile config(channels + QStringLiteral("/xfce4-panel.xml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(kPanelConfig);
    config.close();
    ASSERT_EQ(0, QProcess::execute(QStringLiteral("dbus-update-activation-environment"),
                                   {QStringLiteral("HOME"), QStringLiteral("XDG_CONFIG_HOME"),
                                    QStringLiteral("XDG_DATA_HOME"),
                                    QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("DISPLAY")}));
    host_.setProcessChannelMode(QProcess::MergedChannels);
    host_.start(panel, {QStringLiteral("--disable-wm-check")});
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!host_.waitForStarted() ||
        !QTest::qWaitFor([&] { return bus->isServiceRegistered(QLatin1String(kWatcher)).value(); },
                         ZEVTest::kTrayHostStartMs)) {
      GTEST_SKIP() << "the panel's status tray did not come up: "
                   << host_.readAll().toStdString();
    }
  }

  void TearDown() override { ZEVTest::StopHost(host_); }

  // The service and path of the one item the host's watcher knows; empty until it knows one.
  static std::pair<QString, QString> RegisteredItem() {
    QDBusInterface watcher(QLatin1String(kWatcher), QStringLiteral("/StatusNotifierWatcher"),
                           QLatin1String(kWatcher));
    const QStringList items =
        watcher.property("RegisteredStatusNotifierItems").toStringList();
    if (items.isEmpty()) {
      return {};
    }
    const QString item = items.front();
    const int slash = item.indexOf(QLatin1Char('/'));
    if (slash < 0) {
      return {item, QStringLiteral("/StatusNotifierItem")};
    }
    return {item.left(slash), item.mid(slash)};
  }

  // A call to the item, which lives in this very process: made asynchronously, with the event
  // loop running until the answer, since a blocking call would wait on itself.
  static QDBusMessage CallItem(const QDBusMessage& call) {
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, ZEVTest::kTrayDrawMs)) {
      return QDBusMessage();
    }
    return pending.reply();
  }

  // The rows of the menu the item exports, as the host reads them.
  static std::vector<MenuRow> ExportedRows(const std::pair<QString, QString>& item) {
    QDBusMessage get = QDBusMessage::createMethodCall(
        item.first, item.second, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Menu");
    const QDBusMessage menuPath = CallItem(get);
    std::vector<MenuRow> rows;
    if (menuPath.type() != QDBusMessage::ReplyMessage || menuPath.arguments().isEmpty()) {
      return rows;
    }
    const QString path = menuPath.arguments()
                             .at(0)
                             .value<QDBusVariant>()
                             .variant()
                             .value<QDBusObjectPath>()
                             .path();
    QDBusMessage layout = QDBusMessage::createMethodCall(
        item.first, path, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetLayout"));
    layout << 0 << -1 << QStringList();
    const QDBusMessage reply = CallItem(layout);
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2) {
      ReadLayout(reply.arguments().at(1).value<QDBusArgument>(), rows);
    }
    return rows;
  }

  // Waits until the panel shows an icon other than the one `before` shows; the last grab.
  QImage WaitForIcon(const QImage& before = QImage()) {
    QImage shot;
    // The caller judges what the last look found.
    static_cast<void>(QTest::qWaitFor(
        [&] {
          shot = ZEVTest::GrabScreen(kPanelStrip);
          return ZEVTest::DrawnShare(shot) > 0.005 &&
                 (before.isNull() || ZEVTest::ChangedShare(before, shot) > 0.002);
        },
        ZEVTest::kTrayDrawMs));
    return shot;
  }

  boost::shared_ptr<ZEVTest::FakeTrayServices> services_;
  QProcess host_;
};

TEST_F(StatusNotifierTray, ThePanelShowsTheIconInEveryStateAndEveryExportedRowIsTitled) {
  ZEVTest::QtMessages messages;
  ZEV::StatusItem item(services_);
  item.OnSignInStatusChange(1);
  EXPECT_TRUE(messages.Containing(QStringLiteral("No Icon set")).isEmpty())
      << "the icon was shown before it had an image";
  std::pair<QString, QString> registered;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        registered = RegisteredItem();
        return !registered.first.isEmpty();
      },
      ZEVTest::kTrayDrawMs))
      << "the icon was not exported to the panel";

  // Every row of the signed-in menu as the panel reads it.
  std::vector<MenuRow> rows;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        rows = ExportedRows(registered);
        return rows.size() > 1;
      },
      ZEVTest::kTrayDrawMs));
  bool syncNowSeen = false;
  for (size_t i = 1; i < rows.size(); ++i) {
    const MenuRow& row = rows[i];
    if (row.visible && row.type != "separator") {
      EXPECT_FALSE(row.label.empty()) << "row " << row.id << " has no title";
      syncNowSeen = syncNowSeen || row.label == "Synchronize Now";
      // The account here may not be upgraded.
      EXPECT_NE(row.label, "Upgrade Account...") << "the panel offers an upgrade";
    }
  }
  EXPECT_TRUE(syncNowSeen) << "the synchronise-now row cannot be reached in the panel";

  // Signing out and in again swaps the rows of the menu the panel reads (the sanitizer build
  // runs this too: Qt's export of a menu replaced on the icon reads freed memory). The states
  // begin signed out: the panel shows that icon before the first grab, not the one of the
  // signed-in start.
  const QImage signedIn = WaitForIcon();
  item.OnSignInStatusChange(2);
  static_cast<void>(WaitForIcon(signedIn));
  const QImage sheet =
      ZEVTest::ShowEveryState(
      item, *services_, [&](const QImage& before) { return WaitForIcon(before); }, 0.005);
  ZEVTest::SaveShot(sheet, "tray-sni-icon-states.png");

  // The signed-in menu as the panel draws it, opened with the secondary button on the icon.
  const QImage paused = ZEVTest::GrabScreen(kPanelStrip);
  services_->conditions = ZEV::StatusFacts();
  services_->paused = false;
  item.OnSignInStatusChange(1);
  // The pass that the syncing state stood for ends, as in the agent: its row goes back to
  // "Synchronize Now".
  item.OnSynchronizationFinished();
  const QImage strip = WaitForIcon(paused);
  const QRect icon = ZEVTest::DrawnBox(strip);
  ASSERT_FALSE(icon.isEmpty());
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xdotool.isEmpty()) {
    GTEST_SKIP() << "xdotool is not installed: no picture of the menu";
  }
  const QRect below(0, kPanelStrip.height(), 400, 420);
  const QImage before = ZEVTest::GrabScreen(below);
  ASSERT_EQ(0, QProcess::execute(xdotool, {QStringLiteral("mousemove"),
                                           QString::number(icon.center().x()),
                                           QString::number(icon.center().y()),
                                           QStringLiteral("click"), QStringLiteral("3")}));
  QImage after;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        after = ZEVTest::GrabScreen(below);
        return ZEVTest::ChangedShare(before, after) > 0.05;
      },
      ZEVTest::kTrayDrawMs))
      << "the panel drew no menu";
  ZEVTest::SaveShot(ZEVTest::GrabScreen(QRect(0, 0, 400, 452)), "tray-sni-signed-in-menu.png");
  QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("Escape")});
}

}  // namespace
