// The uninstaller's window and its running-agent alert: the texts, which button does what,
// and under a real X server (Xvfb) screenshots of both for a person to look at.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <functional>
#include <iostream>

#include "support/WhenModalShows.h"
#include "windows/uninstall/QtUninstallAlerts.h"
#include "windows/uninstall/UninstallWindow.h"

namespace {

// These tests check the uninstall window and the running-agent alert by clicking their buttons and
// reading their texts, then save pictures of both when an X display is present. Every test calls
// App() first, since Qt widgets can't be created before a QApplication exists. The modal alert is
// answered by a callback handed over before the call that shows it, while the window is clicked
// directly.
QApplication& App() {
  // QApplication keeps references to argc and argv, so they are static to live as long as it does.
  // It is created once and never deleted, which lets the tests share it.
  static int argc = 1;
  static char name[] = "uninstall-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

TEST(UninstallWindow, UninstallRunsTheRemovalAndCancelDoesNot) {
  App();
  for (const bool uninstall : {true, false}) {
    SCOPED_TRACE(uninstall ? "Uninstall" : "Cancel");
    bool ran = false;
    // The callback stands in for the removal and reports success. It runs within click(), so the
    // flag can be read straight afterwards.
    ZEV::UninstallWindow window([&] {
      ran = true;
      return true;
    });
    window.show();
    EXPECT_EQ(window.UninstallButton()->text().toStdString(), "Uninstall");
    EXPECT_EQ(window.CancelButton()->text().toStdString(), "Cancel");
    EXPECT_TRUE(window.UninstallButton()->isDefault());
    (uninstall ? window.UninstallButton() : window.CancelButton())->click();
    EXPECT_EQ(ran, uninstall);
    EXPECT_FALSE(window.isVisible());
  }
}

TEST(UninstallAlert, ShowsTheTextsAndAnswersTheButtonClicked) {
  App();
  for (const char* button : {"Continue", "Cancel"}) {
    SCOPED_TRACE(button);
    // These start empty so that the comparisons below fail if no box was ever seen. The values are
    // copied out while the box is still open.
    QString message, informative, defaultButton;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    ZEVTest::WhenModalShows<QMessageBox>([&](QMessageBox& box) {
      message = box.text();
      informative = box.informativeText();
      icon = box.icon();
      // A box without a default button gives an empty string, which fails the comparison with
      // "Continue".
      defaultButton = box.defaultButton() ? box.defaultButton()->text() : QString();
      for (QAbstractButton* candidate : box.buttons()) {
        if (candidate->text() == button) {
          candidate->click();
        }
      }
    });
    EXPECT_EQ(ZEV::QtUninstallAlerts().AskToCloseRunningAgent(), std::string(button) == "Continue");
    EXPECT_EQ(message.toStdString(), "Tarnwick Desktop App is running");
    EXPECT_EQ(informative.toStdString(),
              "The application will be closed automatically before uninstallation continues");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(defaultButton.toStdString(), "Continue");
  }
}

void Save(QWidget& widget, const char* file) {
  widget.show();
  widget.raise();
  // The native window handle is null until the window is created, and grabbing before it is
  // exposed could capture an unpainted area. The wait sleeps until events arrive instead of
  // spinning.
  while (widget.windowHandle() == nullptr || !widget.windowHandle()->isExposed()) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QApplication::processEvents();
  const QPixmap shot = widget.screen()->grabWindow(widget.winId());
  // A failed ASSERT returns from Save() only; the calling test is marked failed but carries on.
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(ZEV_SCREENSHOT_DIR)));
  // The macro must be a string literal, as it is joined to "/" at compile time.
  const QString path = QStringLiteral(ZEV_SCREENSHOT_DIR "/") + file;
  ASSERT_TRUE(shot.save(path));
  std::cout << "screenshot: " << path.toStdString() << std::endl;
}

// Runs under xvfb-run (see the CMake file).
TEST(UninstallWindowScreenshot, DrawsTheWindowAndTheAlertOnARealDisplay) {
  App();
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
    GTEST_SKIP() << "needs an X display (the xvfb test runs this one)";
  }
  ZEV::UninstallWindow window([] { return true; });
  Save(window, "uninstall-window.png");
  // The grab reads the screen, so the first window is taken away before the alert is drawn.
  window.hide();
  // The box is shown by Save() without exec(), so nothing has to answer it.
  std::unique_ptr<QMessageBox> box = ZEV::QtUninstallAlerts::MakeRunningAgentBox();
  Save(*box, "uninstall-running-agent-alert.png");
}

}  // namespace
