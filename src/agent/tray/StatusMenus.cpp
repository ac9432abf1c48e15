#include "agent/tray/StatusMenus.h"

#include <QCoreApplication>
#include <QMenu>
#include <QWidgetAction>
#include <utility>

#include "agent/Translation.h"
#include "agent/tray/SyncNowView.h"
#include "agent/tray/VersionInfoView.h"

namespace ZEV {
namespace {

QAction* AddCommand(QMenu& menu, const char* title, const char* command) {
  QAction* action = menu.addAction(Tr(title));
  action->setObjectName(QString::fromLatin1(command));
  return action;
}

QAction* AddSubmenu(QMenu& menu, QMenu* submenu, const char* name) {
  QAction* action = menu.addMenu(submenu);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

template <class View>
QWidgetAction* AddViewRow(QMenu& menu, View* view, const char* name) {
  auto* action = new QWidgetAction(&menu);
  action->setObjectName(QString::fromLatin1(name));
  action->setDefaultWidget(view);
  menu.addAction(action);
  return action;
}

}  // namespace

StatusMenus::StatusMenus()
    : statusMenu(new QMenu()), statusSignedOutMenu(new QMenu()), helpSubmenu(new QMenu(Tr("Help"))) {
  statusMenu->setObjectName(QStringLiteral("statusMenu"));
  statusSignedOutMenu->setObjectName(QStringLiteral("statusSignedOutMenu"));
  helpSubmenu->setObjectName(QStringLiteral("helpSubmenu"));
  AddCommand(*helpSubmenu, "Help Center", "openHelp");
  AddCommand(*helpSubmenu, "Send Feedback", "sendFeedback");
  AddCommand(*helpSubmenu, "Send Log File...", "sendLogFile");

  // Signed in.
  QMenu& in = *statusMenu;
  syncNowView = new SyncNowView();
  syncNowItem = AddViewRow(in, syncNowView, "syncNowItem");
  syncNowItem->setText(syncNowView->Title());
  in.addSeparator();
  AddCommand(in, "Open Tarnwick Folder", "openWorkspaceFolder");
  recentlyAddedFoldersItem = AddCommand(in, "Recently Added Folders", "showRAFolders");
  pauseSyncItem = AddCommand(in, "Pause Sync", "pauseSync");
  mShowHideNotificationItem = AddCommand(in, "Hide Notifications", "showHideNotification");
  in.addSeparator();
  upgradeMenuItem = AddCommand(in, "Upgrade Account...", "doUpgrade");
  loggedInHelpItem = in.addAction(Tr("Help"));
  loggedInHelpItem->setObjectName(QStringLiteral("loggedInHelpItem"));

  auto* support = new QMenu(Tr("Support"), &in);
  toggleLoggingLevelItem = AddCommand(*support, "Increase Logging Level", "toggleLoggingLevel");
  AddCommand(*support, "Refresh Logging Levels", "refreshLoggingLevels");
  support->addSeparator();
  AddCommand(*support, "Open Log Folder", "openLogFileDirectory");
  AddCommand(*support, "Open Temporary Folder", "openTempFileDirectory");
  AddCommand(*support, "Delete Temporary Files", "deleteTempFiles");
  AddCommand(*support, "Refresh Sync Data", "refreshSyncData");
  support->addSeparator();
  AddCommand(*support, "Log File Transfer Jobs", "logFileTransferJobTable");
  AddCommand(*support, "Log File Transfer Errors", "logFileTransferErrorTable");
  additionalSupportSubmenuItem = AddSubmenu(in, support, "additionalSupportSubmenuItem");

  auto* debug = new QMenu(Tr("Debug"), &in);
  AddCommand(*debug, "Show Test Notification", "showTestNotification");
  AddCommand(*debug, "Rebuild Workspace", "testRebuildWorkspace");
  AddCommand(*debug, "Initial Window", "showInitialWindow");
  AddCommand(*debug, "Select Menu Window", "showSelectMenuWindow");
  AddCommand(*debug, "New Folder Window", "showNewFolderWindow");
  AddCommand(*debug, "Select Folders to Sync", "showSelectFolderToSync");
  AddCommand(*debug, "Generic Test", "genericTestAction");
  debugSubmenuItem = AddSubmenu(in, debug, "debugSubmenuItem");

  in.addSeparator();
  versionInfoView = new VersionInfoView();
  versionInfoItem = AddViewRow(in, versionInfoView, "versionInfoItem");
  AddCommand(in, "Quit Tarnwick", "QuitApplicaiton");

  // Signed out.
  QMenu& out = *statusSignedOutMenu;
  signInItem = AddCommand(out, "Sign In...", "signIn");
  loggedOutHelpItem = out.addAction(Tr("Help"));
  loggedOutHelpItem->setObjectName(QStringLiteral("loggedOutHelpItem"));
  out.addSeparator();
  loggedOutVersionInfoView = new VersionInfoView();
  loggedOutVersionInfoItem = AddViewRow(out, loggedOutVersionInfoView, "loggedOutVersionInfoItem");
  AddCommand(out, "Quit Tarnwick", "QuitApplicaiton");
}

StatusMenus::~StatusMenus() {
  // The help submenu is shared by the two help rows; detach it before the menus go.
  loggedInHelpItem->setMenu(static_cast<QMenu*>(nullptr));
  loggedOutHelpItem->setMenu(static_cast<QMenu*>(nullptr));
}

void StatusMenus::SetSyncNowTitle(const QString& title) {
  syncNowView->SetSyncNowTitle(title);
  syncNowItem->setText(title);
}

void StatusMenus::SetSyncNowEnabled(bool enabled) {
  syncNowView->SetEnabled(enabled);
  syncNowItem->setEnabled(enabled);
}

void StatusMenus::SetVersion(const QString& version) {
  for (auto row : {std::make_pair(versionInfoItem, versionInfoView),
                   std::make_pair(loggedOutVersionInfoItem, loggedOutVersionInfoView)}) {
    row.second->setVersionNumber(version);
    // Information only: an exported menu shows it greyed, as the view does.
    row.first->setText(row.second->Text());
    row.first->setEnabled(false);
  }
}

QAction* StatusMenus::Command(const QString& name) const {
  for (QMenu* menu : {statusMenu.get(), statusSignedOutMenu.get(), helpSubmenu.get()}) {
    if (QAction* action = menu->findChild<QAction*>(name)) {
      return action;
    }
  }
  return nullptr;
}

}  // namespace ZEV
