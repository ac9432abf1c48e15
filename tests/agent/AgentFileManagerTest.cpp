// ctest-label: component
// The agent's file-manager service over its real parts: the UI controller with its session,
// status cache and folder information, a real workspace folder in the temporary home with its
// lwv.db and sync.db, and a client on the agent's socket.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <boost/make_shared.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "agent/AgentFileManagerController.h"
#include "agent/AgentRuntimeFolder.h"
#include "agent/AgentSocketServer.h"
#include "agent/AgentTestSupport.h"
#include "agent/Bootstrapper.h"
#include "agent/FileManagerService.h"
#include "agent/QtMainLoop.h"
#include "agent/SocketLines.h"
#include "agent/SyncAppManager.h"
#include "agent/UIController.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "agent/tray/StatusItem.h"
#include "agent/tray/SyncNowView.h"
#include "events/ShellSynchronizationStatusListener.h"
#include "foundation/IMainLoop.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "serverapi/ServerSynchronizationContext.h"
#include "session/Session.h"
#include "session/SessionServiceDoubles.h"
#include "support/TempHome.h"
#include "support/WorkspaceFolders.h"

namespace {

using ZEV::FolderInformation;

// The UI controller as the program makes it; the test reaches its status cache to give it
// the context that the synchronisation controller would.
class OpenController : public ZEV::UIController {
 public:
  using UIController::UIController;
  // Hands out the base class's own cache, so Initialize acts on the object the controller holds.
  boost::shared_ptr<ZEV::ShellSynchronizationStatusListener> StatusCache() {
    return mShellStatusCache;
  }
};

// Docs is a folder this workspace shares (synchronised), Docs/new.txt a file never
// synchronised.
void ArrangeWorkspace(const std::string& root) {
  // The folder and file are on disk before Update reads the local tree, so the loop below can get
  // a record for Docs.
  std::filesystem::create_directories(root + "/Docs");
  std::ofstream(root + "/Docs/new.txt") << "new";
  ZEV::ServerSynchronizationContext context(nullptr);
  const auto local = context.GetLocalFolders();
  local->Update(nullptr, false);
  ZEV::SQLiteFileSynchronizationDatabase<ZEV::IFileSynchronizationDatabase> sync(
      ZEV::IConfiguration::RawFactory()->GetWorkspaceSynchronizationDatabaseFilespec());
  ZEV::DatabaseTransaction transaction(&sync);
  // The root comes first because Docs refers to it. The root gets the id "S:" and an empty parent;
  // Docs gets "S:Docs" with the parent "S:". Docs/new.txt gets no entry, which is what makes it a
  // file never synchronised.
  const std::vector<std::pair<std::string, bool>> folders = {{"", false}, {"Docs", true}};
  for (const auto& [relative, shared] : folders) {
    const FolderInformation localRecord = local->GetFolderInformationForPath(
        ZEV::UTF8ToWide(relative.empty() ? root : root + "/" + relative));
    FolderInformation server;
    server.SetFolderID(ZEV::UTF8ToWide("S:" + relative));
    server.SetParentFolderID(relative.empty() ? L"" : L"S:");
    server.SetFolderName(localRecord.GetFolderName());
    server.SetFolderType(shared ? FolderInformation::Shared : FolderInformation::Private);
    server.SetSharedFlag(shared ? FolderInformation::TopLevelShared
                                : FolderInformation::NotShared);
    // The same id as the workspace id the test puts in the preferences, so Docs counts as owned by
    // this workspace.
    server.SetOwningWorkspace(L"1001");
    sync.CorrelateFolders(localRecord, server);
  }
  transaction.Commit();
}

// Under a real X server (the xvfb test in the CMake file) the menu as a person sees it.
void SaveMenuScreenshot(QMenu& menu, const char* name) {
  // popup() returns at once, unlike exec(), so the function can go on while the menu is open.
  menu.popup(QPoint(40, 40));
  // The native window exists only some time after popup(), and it has nothing to grab until it is
  // exposed. Waiting for events avoids a busy loop.
  while (menu.windowHandle() == nullptr || !menu.windowHandle()->isExposed()) {
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  QApplication::processEvents();
  const QPixmap shot = menu.screen()->grabWindow(menu.winId());
  // Closed before the first assertion, because a failing ASSERT returns from this helper and would
  // leave the menu open for the rest of the test.
  menu.close();
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(ZEV_SCREENSHOT_DIR)));
  const QString path = QStringLiteral(ZEV_SCREENSHOT_DIR "/") + QString::fromLatin1(name);
  ASSERT_TRUE(shot.save(path));
  std::cout << "screenshot: " << path.toStdString() << std::endl;
}

// One scenario that passes through signed out, signed in, paused, resumed and stopped. Each stage
// starts from the state the one before left, so the order of the checks matters.
TEST(AgentFileManager, AnswersAboutRealFilesAndActsOnTheSession) {
  ZEVTest::TempHome home;
  ZEVTest::TestApplication();
  ZEV::IMainLoop::Install(boost::make_shared<ZEV::QtMainLoop>());
  const std::string root = ZEVTest::MakeWorkspaceFolders();
  ZEV::IPreferences::Instance()->SetSetting(ZEV::WS::kWsWorkspaceID, L"1001");
  ArrangeWorkspace(root);

  const boost::shared_ptr<ZEV::SyncAppManager> manager = ZEV::SyncAppManager::CreateAppManager();
  ZEVTest::ServiceLog log;
  const auto alerts = boost::make_shared<ZEVTest::RecordingAlerts>();
  ZEV::UIController::Parts parts;
  parts.alerts = alerts;
  parts.serviceFactory = boost::make_shared<ZEVTest::TestServiceFactory>(log, true);
  // The factory makes an OpenController where the program would make a plain UIController. The
  // cast below confirms that Instance() returns that object.
  ZEV::UIControllerCommon::CreateControllerCommon(
      [parts] { return boost::make_shared<OpenController>(parts); });
  const auto ui = boost::dynamic_pointer_cast<OpenController>(ZEV::UIController::Instance());
  ASSERT_TRUE(ui);
  ui->Start();
  ui->StatusCache()->Initialize(boost::make_shared<ZEV::ServerSynchronizationContext>(nullptr));

  std::vector<std::string> panes;
  // Stands in for opening a pane: it records the path and which kind was asked for, for example
  // "manage" followed by the path of Docs.
  ZEV::AgentFileManagerController controller(*alerts, [&](const std::string& path, bool manage) {
    panes.push_back((manage ? "manage " : "share ") + path);
  });
  ZEV::FileManagerService service(controller);
  ZEV::AgentRuntimeFolder::Prepare();
  const std::string socketPath = ZEV::AgentRuntimeFolder::SocketPath();
  ZEV::AgentSocketServer server(socketPath, [] {});
  // Set before Listen, so no request can arrive while the server has no service.
  server.SetService(&service);
  ASSERT_TRUE(server.Listen());
  QLocalSocket client;
  ASSERT_TRUE(ZEVTest::Connect(client, socketPath));

  struct Row {
    std::string line;
    std::string answer;
  };
  // Sends one line and compares the whole answer. EXPECT lets the remaining rows run after a
  // mismatch, and the stage name tells apart lines that are asked in more than one stage.
  auto check = [&](const char* stage, const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      EXPECT_EQ(ZEVTest::Ask(client, row.line), row.answer) << stage << ": " << row.line;
    }
  };
  // Answers carry encoded text, as the blank in "Pause%20Sync" shows, so the expected path is
  // encoded too. The paths in the requests are sent as they are.
  const std::string encodedRoot = ZEV::FileManagerRequest::Encode(root).toStdString();
  check("signed out", {
      {"workspace-path", "ok " + encodedRoot},
      {"item-status " + root + "/Docs", "ok 0 0 0 0"},
      {"pause-title", "ok Pause%20Sync"},
  });

  // The tray as the agent has it, so that a pause from the file manager shows in its menu.
  ZEV::Bootstrapper bootstrapper(parts);
  ZEV::ZEVLinuxAppDelegate delegate(bootstrapper, alerts);
  ZEV::StatusMenus& menus = delegate.GetStatusItem().Menus();

  // No server takes part in the sign-in, so the test reports it by hand, first to the session and
  // then to the delegate that owns the tray menu.
  ui->GetSession()->LoginSuccessful();
  delegate.OnSignInStatusChange(ZEV::UIController::kSignedIn);
  ASSERT_EQ(menus.pauseSyncItem->text().toStdString(), "Pause Sync");
  // Docs spelled with ".." and a trailing slash must get the same answer as the plain path. A
  // missing item gives the same zeros as the unshared root, but sync-state answers 4 for it,
  // against 0 for new.txt and 2 for Docs.
  check("signed in", {
      // In, shared root folder, owned, top of a share.
      {"item-status " + root + "/Docs", "ok 1 2 0 1"},
      {"item-status " + root + "/Docs/../Docs/", "ok 1 2 0 1"},
      {"item-status " + root, "ok 0 0 0 0"},
      {"item-status " + root + "/Missing", "ok 0 0 0 0"},
      {"sync-state " + root + "/Docs", "ok 2"},
      {"sync-state " + root + "/Docs/new.txt", "ok 0"},
      {"sync-state " + root + "/Missing", "ok 4"},
  });

  // Pause and resume go to the session's synchronisation controller.
  check("pausing", {{"toggle-pause", "ok"}, {"pause-title", "ok Resume%20Sync"}});
  // The pause came in over the socket, yet the tray must follow: the item offers to resume, and
  // Sync Now is disabled.
  EXPECT_EQ(menus.pauseSyncItem->text().toStdString(), "Resume Sync");
  EXPECT_FALSE(menus.syncNowView->IsEnabled());
  // The picture needs an X server. On other platforms the test goes on without it.
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
    SaveMenuScreenshot(*menus.trayMenu, "tray-paused-by-file-manager.png");
  }
  // Sharing while paused first asks whether to resume, so the recorder's answer is set before the
  // request is sent.
  alerts->resumeToShareAnswer = true;
  check("share while paused", {{"share " + root + "/Docs 1", "ok"}});
  // The "ok" can reach the client before the pane callback has run, so the event loop is pumped
  // until it has. The 1 at the end of the request arrives as manage being true.
  ASSERT_TRUE(ZEVTest::Pump([&] { return !panes.empty(); }));
  EXPECT_EQ(panes, std::vector<std::string>{"manage " + root + "/Docs"});
  EXPECT_EQ(alerts->shown, std::vector<std::string>{"resume-to-share"});
  check("resumed", {{"pause-title", "ok Pause%20Sync"}, {"sync-now", "ok"}});
  // Exactly one call each: toggle-pause caused the pause, the share request the resume, and
  // sync-now the pass asked for by the user. A second entry would mean that a request was carried
  // out twice.
  for (const char* entry :
       {"controller:pause", "controller:resume now", "controller:sync now by user"}) {
    EXPECT_EQ(log.Count(entry), 1) << entry;
  }

  ui->Stop();
  // The socket still answers after Stop, but Docs now reads as it did while signed out.
  check("stopped", {{"item-status " + root + "/Docs", "ok 0 0 0 0"}});
  ui->ShutdownAtExit();
  // Clears the process-wide main loop, so it does not carry over into another test.
  ZEV::IMainLoop::Install(boost::shared_ptr<ZEV::IMainLoop>());
}

// "hello" from a file manager brings the agent forward only while it shows a plain window: a
// dialog alone, or a hidden window, leaves everything as it is.
TEST(AgentFileManager, HelloRaisesTheAgentOnlyForAVisiblePlainWindow) {
  ZEVTest::TestApplication();
  ZEVTest::RecordingAlerts alerts;
  ZEV::AgentFileManagerController controller(alerts, [](const std::string&, bool) {});
  const struct {
    bool windowShown, dialogShown, raised;
  } rows[] = {
      {false, false, false},
      {false, true, false},
      {true, false, true},
      {true, true, true},
  };
  // Each row gets a new window and dialog, so a flag set for one row cannot show up in the next.
  for (const auto& row : rows) {
    QWidget window;
    QDialog dialog;
    window.setVisible(row.windowShown);
    dialog.setVisible(row.dialogShown);
    controller.RaiseIfPlainWindowShown();
    // Raising leaves the stay-on-top flag on the window, and the test reads that flag as the sign
    // that it happened. With both shown, the window is raised and the dialog keeps its flags.
    EXPECT_EQ(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint), row.raised)
        << row.windowShown << row.dialogShown;
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  }
}

}  // namespace
