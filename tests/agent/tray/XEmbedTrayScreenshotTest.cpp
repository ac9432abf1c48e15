// Runs under xvfb-run (see the CMake file) with a real XEmbed tray host, trayer, that the test
// starts: the status icon drawn in the tray in every state, also after the agent brought its
// windows to the front, and the signed-in menu opened by a click on the icon, every row titled.
// Skipped where trayer is missing or does not take the tray.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>
#include <QWindow>
#include <boost/make_shared.hpp>

#include "agent/AgentTestSupport.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "agent/tray/FakeTrayServices.h"
#include "agent/tray/QtMessages.h"
#include "agent/tray/StatusItem.h"
#include "agent/tray/TrayHostShots.h"

namespace {

// Where the test lays out the tray: at the top left of the screen, 120 by 32.
const QRect kTrayerStrip(0, 0, 120, 32);

using ZEVTest::DrawnShare;
using ZEVTest::GrabScreen;
using ZEVTest::SaveShot;

class XEmbedTray : public ::testing::Test {
 protected:
  XEmbedTray() : services_(boost::make_shared<ZEVTest::FakeTrayServices>()) {
    ZEVTest::TestApplication();
    services_->recentlyAdded = 2;
  }

  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "needs an X display (the xvfb test runs this one)";
    }
    const QString trayer = QStandardPaths::findExecutable(QStringLiteral("trayer"));
    if (trayer.isEmpty()) {
      GTEST_SKIP() << "trayer (an XEmbed tray host) is not installed";
    }
    host_.setProcessChannelMode(QProcess::MergedChannels);
    host_.start(trayer, {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                         QStringLiteral("left"), QStringLiteral("--widthtype"),
                         QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120"),
                         QStringLiteral("--height"), QStringLiteral("32"),
                         QStringLiteral("--SetDockType"), QStringLiteral("false")});
    if (!host_.waitForStarted() ||
        !QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, ZEVTest::kTrayHostStartMs)) {
      GTEST_SKIP() << "the tray host did not take the tray: "
                   << host_.readAll().toStdString();
    }
  }

  void TearDown() override { ZEVTest::StopHost(host_); }

  // Waits until an icon other than the one `before` shows is drawn in its area; the last grab.
  QImage WaitUntilDrawn(const QRect& area, const QImage& before = QImage()) {
    QImage shot;
    // The caller judges what the last look found.
    static_cast<void>(QTest::qWaitFor(
        [&] {
          shot = GrabScreen(area);
          return DrawnShare(shot) > 0.01 &&
                 (before.isNull() || ZEVTest::ChangedShare(before, shot) > 0.002);
        },
        ZEVTest::kTrayDrawMs));
    return shot;
  }

  boost::shared_ptr<ZEVTest::FakeTrayServices> services_;
  QProcess host_;
};

// Bringing the agent's windows to the front (as opening the folder choice or the share window
// does) while the agent is not the active application must leave the tray's icon alone.
TEST_F(XEmbedTray, TheIconShowsInEveryStateAlsoAfterTheAgentCameToTheFront) {
  ZEVTest::QtMessages messages;
  ZEV::StatusItem item(services_);
  item.OnSignInStatusChange(2);
  EXPECT_TRUE(messages.Containing(QStringLiteral("No Icon set")).isEmpty())
      << "the icon was shown before it had an image";
  auto* icon = item.findChild<QSystemTrayIcon*>();
  ASSERT_NE(nullptr, icon);
  ASSERT_TRUE(icon->isVisible());
  const QRect area = kTrayerStrip;
  if (DrawnShare(WaitUntilDrawn(area)) <= 0.01) {
    SaveShot(GrabScreen(QRect(0, 0, 400, 100)), "tray-xembed-blank.png");
    FAIL() << "no icon in the tray before anything happened";
  }

  // An agent window, shown without being activated: the agent is not the active application.
  QWidget window(nullptr, Qt::Window);
  window.setWindowTitle(QStringLiteral("Tarnwick"));
  window.resize(300, 200);
  window.move(200, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ZEV::ZEVLinuxAppDelegate::clawToFront();
  QApplication::processEvents();

  const QImage sheet = ZEVTest::ShowEveryState(
      item, *services_, [&](const QImage& before) { return WaitUntilDrawn(area, before); }, 0.01);
  SaveShot(sheet.scaled(sheet.size() * 2), "tray-xembed-icon-states.png");
}

// The signed-in menu where the icon in the tray opens it (Qt draws it on an XEmbed tray): every
// row has its title.
TEST_F(XEmbedTray, TheSignedInMenuBesideTheIconHasEveryRowTitled) {
  ZEV::StatusItem item(services_);
  item.OnSignInStatusChange(1);
  const QRect icon = ZEVTest::DrawnBox(WaitUntilDrawn(kTrayerStrip));
  ASSERT_FALSE(icon.isEmpty()) << "no icon in the tray";
  QMenu& menu = *item.Menus().trayMenu;
  menu.popup(kTrayerStrip.topLeft() + icon.bottomLeft() + QPoint(0, 4));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.windowHandle()));
  QApplication::processEvents();
  for (QAction* action : menu.actions()) {
    if (action->isVisible() && !action->isSeparator()) {
      EXPECT_FALSE(action->text().isEmpty()) << action->objectName().toStdString();
    }
  }
  const QRect shown = menu.geometry().united(kTrayerStrip);
  SaveShot(GrabScreen(shown), "tray-xembed-signed-in-menu.png");
  menu.close();
}

}  // namespace
