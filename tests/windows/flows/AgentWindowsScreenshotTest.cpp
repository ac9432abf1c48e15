// The folder choice in its first three states and the tutorial's three pages, drawn by a real
// X server and saved as PNGs (xvfb-run runs this program; see the CMake file).

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTreeView>
#include <QWindow>
#include <boost/make_shared.hpp>
#include <iostream>

#include "windows/flows/WindowFlowsTestSupport.h"

namespace {

void Save(QWidget& window, const QString& name) {
  window.raise();
  while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // A window resized after it was mapped may not be grabbable at once.
  QPixmap shot;
  while (shot.isNull()) {
    QApplication::processEvents();
    shot = window.screen()->grabWindow(window.winId());
  }
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(ZEV_SCREENSHOT_DIR)));
  const QString path = QStringLiteral(ZEV_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
  ASSERT_TRUE(shot.save(path));
  std::cout << "screenshot: " << path.toStdString() << std::endl;
}

class AgentWindowsScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEVTest::TestApplication();
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "needs an X display (the xvfb test runs this one)";
    }
  }
};

// A workspace with each kind of folder: private, shared, read-only and one holding files that
// exist only on this computer.
boost::shared_ptr<ZEV::SyncSelectFolderInfo> Workspace() {
  auto root = ZEVTest::FolderTree(
      "Tarnwick+:0 (Documents+:52428800 (Invoices+:1048576 Drafts-:204800) "
      "Photos+:734003200 (Holidays-:524288000 Family-:94371840) Projects+:0 Music-:3221225472)");
  auto add = [&root](const wchar_t* name, bool synced, bool shared, bool readOnly, bool local,
                     long long bytes) {
    root->AddChild(boost::make_shared<ZEV::SyncSelectFolderInfo>(
        name, L"", synced, shared, readOnly, false, local, bytes, name));
  };
  add(L"Team Plans", true, true, false, false, 15728640);
  add(L"Handbook (read-only)", true, true, true, false, 3145728);
  add(L"Scans", true, true, true, true, 2097152);
  return root;
}

TEST_F(AgentWindowsScreenshot, TheFolderChoiceInItsFirstThreeStates) {
  struct Host : ZEV::ISelectiveSyncWindowHost {
    void SelectFolderToSyncClosed(bool) override {}
    void ConnectionErrorEnd() override {}
  } host;
  for (int state : {0, 1, 2}) {
    ZEV::SelectiveSyncWindowController window(host);
    if (state > 0) {
      window.setData(Workspace());
    }
    window.run();
    window.setState(state);
    window.views().folderOutline->expandAll();
    window.adjustSize();
    Save(window, QStringLiteral("selective-sync-state-%1").arg(state));
  }
}

TEST_F(AgentWindowsScreenshot, TheTutorialsThreePages) {
  struct Host : ZEV::ITutorialWindowHost {
    void ShowWorkspaceRootFolder() override {}
    void TutorialWindowClosed() override {}
  } host;
  ZEV::TutorialWindowController window(host);
  window.run();
  for (int page = 1; page <= 3; ++page) {
    Save(window, QStringLiteral("tutorial-page-%1").arg(page));
    window.continuePressed();
  }
}

}  // namespace
