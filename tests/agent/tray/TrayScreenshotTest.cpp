// Runs under xvfb-run (see the CMake file): the two status menus and the synchronise-now row in
// its three looks, drawn by an X server and saved as PNGs for a person to look at.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <boost/make_shared.hpp>
#include <iostream>

#include "agent/AgentTestSupport.h"
#include "agent/tray/FakeTrayServices.h"
#include "agent/tray/LinuxIconUtils.h"
#include "agent/tray/SendLogController.h"
#include "agent/tray/StatusItem.h"
#include "agent/tray/SyncNowView.h"
#include "agent/tray/UIControllerTrayServices.h"

namespace {

// Polls in two stages: windowHandle() stays null until the widget has a native window, and
// isExposed() turns true once that window is on screen. WaitForMoreEvents sleeps between events
// and there is no time limit, so the widget must already have been shown or this never returns.
void WaitUntilExposed(QWidget& widget) {
  while (widget.windowHandle() == nullptr || !widget.windowHandle()->isExposed()) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // One more round handles paint events still queued, so that a grab made next finds the content
  // drawn.
  QApplication::processEvents();
}

// A failed ASSERT leaves only this function; the calling test is marked failed but goes on, and so
// still closes its menu.
void Save(const QPixmap& shot, const char* name) {
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(ZEV_SCREENSHOT_DIR)));
  const QString path = QStringLiteral(ZEV_SCREENSHOT_DIR "/") + QString::fromLatin1(name);
  ASSERT_TRUE(shot.save(path));
  std::cout << "screenshot: " << path.toStdString() << std::endl;
}

// popup() returns at once, unlike exec(), which would block until the menu closes. The menu is
// left open for the caller to close.
QPixmap GrabMenu(QMenu& menu) {
  menu.popup(QPoint(40, 40));
  WaitUntilExposed(menu);
  return menu.screen()->grabWindow(menu.winId());
}

class TrayScreenshot : public ::testing::Test {
 protected:
  TrayScreenshot() : services_(boost::make_shared<ZEVTest::FakeTrayServices>()) {
    ZEVTest::TestApplication();
    services_->recentlyAdded = 3;
    services_->mayUpgrade = true;
  }
  void SetUp() override {
    // Skipping here keeps the test bodies from running on a platform that gives no real window to
    // grab.
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "needs an X display (the xvfb test runs this one)";
    }
  }

  boost::shared_ptr<ZEVTest::FakeTrayServices> services_;
};

TEST_F(TrayScreenshot, SignedInMenuWithTheSupportSubmenuRow) {
  // The second argument answers as if Ctrl and Shift were held, so no key has to be pressed.
  ZEV::StatusItem item(services_, [] { return Qt::ControlModifier | Qt::ShiftModifier; });
  item.OnSignInStatusChange(1);
  Save(GrabMenu(*item.Menus().trayMenu), "tray-signed-in-menu.png");
  item.Menus().trayMenu->close();
}

TEST_F(TrayScreenshot, SignedOutMenu) {
  ZEV::StatusItem item(services_);
  item.OnSignInStatusChange(2);
  Save(GrabMenu(*item.Menus().trayMenu), "tray-signed-out-menu.png");
  item.Menus().trayMenu->close();
}

// The agent's own services, as at its start before the UI controller exists: the version row
// names the build.
TEST_F(TrayScreenshot, SignedOutMenuWithTheBuildsVersion) {
  ZEV::StatusItem item(boost::make_shared<ZEV::UIControllerTrayServices>());
  item.OnSignInStatusChange(2);
  Save(GrabMenu(*item.Menus().trayMenu), "tray-signed-out-menu-version.png");
  item.Menus().trayMenu->close();
}

TEST_F(TrayScreenshot, SyncNowRowInItsThreeLooks) {
  ZEV::StatusItem item(services_);
  item.OnSignInStatusChange(1);
  QMenu& menu = *item.Menus().trayMenu;
  ZEV::SyncNowView& row = *item.Menus().syncNowView;
  menu.popup(QPoint(40, 40));
  // The menu stays open for all three looks, since each grab reads the row out of the menu's
  // window.
  WaitUntilExposed(menu);
  struct Look {
    const char* file;
    bool enabled;
    bool pointerInside;
    ZEV::SyncNowView::Look expected;
  };
  const Look looks[] = {
      {"tray-sync-now-normal.png", true, false, ZEV::SyncNowView::Look::kNormal},
      {"tray-sync-now-highlighted.png", true, true, ZEV::SyncNowView::Look::kHighlighted},
      {"tray-sync-now-disabled.png", false, false, ZEV::SyncNowView::Look::kDisabled},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(look.file);
    row.SetEnabled(look.enabled);
    if (look.pointerInside) {
      // Sent straight to the row, so the look does not hang on where the real pointer is.
      QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
      QApplication::sendEvent(&row, &enter);
    } else {
      // Clears the pointer state that the highlighted look before the disabled one left behind.
      QEvent leave(QEvent::Leave);
      QApplication::sendEvent(&row, &leave);
    }
    EXPECT_EQ(row.CurrentLook(), look.expected);
    // repaint() draws at once instead of queueing; the grab below must not catch the previous
    // look.
    row.repaint();
    QApplication::processEvents();
    // The grab takes offsets within the menu's window, so the row's origin is mapped to the menu
    // first.
    const QRect area(row.mapTo(&menu, QPoint(0, 0)), row.size());
    Save(menu.screen()->grabWindow(menu.winId(), area.x(), area.y(), area.width(),
                                   area.height()),
         look.file);
  }
  menu.close();
}

// The fourteen status images (double resolution) side by side at twice their size, for a look
// at the artwork.
TEST_F(TrayScreenshot, StatusImages) {
  const QSize drawn(64, 88);
  // 64 + 8 gives a step of 72 and a sheet 1008 wide; the last image, kind 13, covers 936 to 999.
  const int step = drawn.width() + 8;
  QPixmap sheet(14 * step, drawn.height());
  sheet.fill(QColor(0xe8, 0xe8, 0xe8));
  QPainter painter(&sheet);
  for (int kind = 0; kind < 14; ++kind) {
    const QImage image(
        ZEV::LinuxIconUtils::ResourcePath(kind + ZEV::LinuxIconUtils::kDoubleOffset));
    painter.drawImage(QRect(QPoint(kind * step, 0), drawn), image);
  }
  // Painting must end before the pixmap is saved, while the painter is still in scope.
  painter.end();
  Save(sheet, "tray-status-images.png");
}

TEST_F(TrayScreenshot, SendLogDialog) {
  ZEV::SendLogController dialog;
  dialog.show();
  WaitUntilExposed(dialog);
  Save(dialog.screen()->grabWindow(dialog.winId()), "tray-send-log-dialog.png");
}

}  // namespace
