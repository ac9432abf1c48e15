/*
 * Builds the rows of the tray menu once, in two lists, and later only swaps which list the menu
 * holds. The constructor fills both lists through TrayRowSet, which names each row except
 * separators, and keeps pointers to the rows that change. It ends by showing the signed-out rows.
 * StatusItem relies on the object names to connect commands, and on the setters to keep a row's
 * action and its view in step.
 */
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

// The title is translated but the object name is not: Command and StatusItem match on that name,
// so changing it cuts the row off from its handler.
QAction* AddCommand(QMenu& menu, const char* title, const char* command) {
  QAction* action = menu.addAction(Tr(title));
  action->setObjectName(QString::fromLatin1(command));
  return action;
}

// Makes the rows of one set as children of the tray menu, without putting them into it: the
// menu shows one set at a time.
class TrayRowSet {
 public:
  TrayRowSet(QMenu& owner, QList<QAction*>& rows) : mOwner(owner), mRows(rows) {}

  QAction* Command(const char* title, const char* command) {
    auto* action = new QAction(Tr(title), &mOwner);
    action->setObjectName(QString::fromLatin1(command));
    return Add(action);
  }

  // A submenu's row is the menu's own menuAction, so hiding that action hides the whole submenu.
  QAction* Submenu(QMenu* submenu, const char* name) {
    QAction* action = submenu->menuAction();
    action->setObjectName(QString::fromLatin1(name));
    return Add(action);
  }

  template <class View>
  QWidgetAction* ViewRow(View* view, const char* name) {
    auto* action = new QWidgetAction(&mOwner);
    action->setObjectName(QString::fromLatin1(name));
    // The action takes ownership of the view here, and the tray menu owns the action, so the raw
    // view pointers in StatusMenus stay valid as long as the menu does.
    action->setDefaultWidget(view);
    Add(action);
    return action;
  }

  void Separator() {
    auto* action = new QAction(&mOwner);
    action->setSeparator(true);
    Add(action);
  }

 private:
  QAction* Add(QAction* action) {
    mRows.append(action);
    return action;
  }

  QMenu& mOwner;
  QList<QAction*>& mRows;
};

}  // namespace

StatusMenus::StatusMenus() : trayMenu(new QMenu()), helpSubmenu(new QMenu(Tr("Help"))) {
  trayMenu->setObjectName(QStringLiteral("trayMenu"));
  helpSubmenu->setObjectName(QStringLiteral("helpSubmenu"));
  AddCommand(*helpSubmenu, "Help Center", "openHelp");
  AddCommand(*helpSubmenu, "Send Feedback", "sendFeedback");
  AddCommand(*helpSubmenu, "Send Log File...", "sendLogFile");

  // Signed in.
  TrayRowSet in(*trayMenu, signedInRows);
  syncNowView = new SyncNowView();
  syncNowItem = in.ViewRow(syncNowView, "syncNowItem");
  syncNowItem->setText(syncNowView->Title());
  in.Separator();
  in.Command("Open Tarnwick Folder", "openWorkspaceFolder");
  recentlyAddedFoldersItem = in.Command("Recently Added Folders", "showRAFolders");
  pauseSyncItem = in.Command("Pause Sync", "pauseSync");
  mShowHideNotificationItem = in.Command("Hide Notifications", "showHideNotification");
  in.Separator();
  upgradeMenuItem = in.Command("Upgrade Account...", "doUpgrade");
  // No menu is attached to either help row here; StatusItem's constructor attaches the shared one
  // through MoveHelpSubmenu.
  loggedInHelpItem = in.Command("Help", "loggedInHelpItem");

  // Being a child of the tray menu puts its commands within reach of the recursive findChildren
  // search with which StatusItem connects them.
  auto* support = new QMenu(Tr("Support"), trayMenu.get());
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
  additionalSupportSubmenuItem = in.Submenu(support, "additionalSupportSubmenuItem");

  auto* debug = new QMenu(Tr("Debug"), trayMenu.get());
  AddCommand(*debug, "Show Test Notification", "showTestNotification");
  AddCommand(*debug, "Rebuild Workspace", "testRebuildWorkspace");
  AddCommand(*debug, "Initial Window", "showInitialWindow");
  AddCommand(*debug, "Select Menu Window", "showSelectMenuWindow");
  AddCommand(*debug, "New Folder Window", "showNewFolderWindow");
  AddCommand(*debug, "Select Folders to Sync", "showSelectFolderToSync");
  AddCommand(*debug, "Generic Test", "genericTestAction");
  debugSubmenuItem = in.Submenu(debug, "debugSubmenuItem");

  in.Separator();
  versionInfoView = new VersionInfoView();
  versionInfoItem = in.ViewRow(versionInfoView, "versionInfoItem");
  // The quit rows of both sets carry the same name and so run the same command; looking that name
  // up returns just one of them.
  in.Command("Quit Tarnwick", "QuitApplicaiton");

  // Signed out.
  TrayRowSet out(*trayMenu, signedOutRows);
  signInItem = out.Command("Sign In...", "signIn");
  loggedOutHelpItem = out.Command("Help", "loggedOutHelpItem");
  out.Separator();
  loggedOutVersionInfoView = new VersionInfoView();
  loggedOutVersionInfoItem = out.ViewRow(loggedOutVersionInfoView, "loggedOutVersionInfoItem");
  out.Command("Quit Tarnwick", "QuitApplicaiton");

  ShowRows(false);
}

StatusMenus::~StatusMenus() {
  // The help submenu is shared by the two help rows; detach it before the menus go.
  loggedInHelpItem->setMenu(static_cast<QMenu*>(nullptr));
  loggedOutHelpItem->setMenu(static_cast<QMenu*>(nullptr));
}

void StatusMenus::ShowRows(bool signedIn) {
  const QList<QAction*>& rows = signedIn ? signedInRows : signedOutRows;
  // A repeated call for the set already shown leaves the menu alone, which spares a tray host a
  // needless rebuild.
  if (trayMenu->actions() == rows) {
    return;
  }
  // Removed, never cleared: clear() would delete the rows the menu owns.
  for (QAction* row : trayMenu->actions()) {
    // actions() returned a copy of the list, so removing rows inside the loop does not disturb it.
    trayMenu->removeAction(row);
  }
  trayMenu->addActions(rows);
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
    // The view must get the number first, because the row's text is read back from it.
    row.second->setVersionNumber(version);
    // Information only: an exported menu shows it greyed, as the view does.
    row.first->setText(row.second->Text());
    row.first->setEnabled(false);
  }
}

QAction* StatusMenus::Command(const QString& name) const {
  // The help menu has no parent, so a search under the tray menu does not reach it; the recursive
  // lookup does find rows inside the support and debug submenus.
  for (QMenu* menu : {trayMenu.get(), helpSubmenu.get()}) {
    if (QAction* action = menu->findChild<QAction*>(name)) {
      return action;
    }
  }
  return nullptr;
}

}  // namespace ZEV
