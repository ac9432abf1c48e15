#pragma once

#include <QList>
#include <QString>
#include <memory>

class QAction;
class QMenu;
class QWidgetAction;

namespace ZEV {

class SyncNowView;
class VersionInfoView;

// The tray's one menu and its two sets of rows, one for the signed-in and one for the signed-out
// user. Every command row carries its command's name as object name ("openHelp", "pauseSync"), so
// the status item connects them by name; the rows that change at run time are kept here.
//
// The menu itself is never replaced: the status item gives it to the icon once, and a change of
// sign-in swaps the rows inside it. A desktop whose tray host draws the menu (exported over
// D-Bus) keeps reading the menu it was first given, and Qt's export of a menu that was replaced
// and freed reads freed memory.
//
// Every row is a child of the menu whether its set shows or not, so the rows live as long as the
// menu. The help submenu sits under one help row at a time (the status item moves it); the
// support submenu shows only on request and the debug submenu never.
//
// The rows drawn by views (synchronise now, the versions) also carry their title and enabled
// state on their actions: a tray host that draws the menu itself shows only the actions, so a row
// known only to its view would come out blank there. The views are kept for menus that Qt draws.
//
// Thread contract: main thread only.
class StatusMenus {
 public:
  StatusMenus();
  ~StatusMenus();
  StatusMenus(const StatusMenus&) = delete;
  StatusMenus& operator=(const StatusMenus&) = delete;

  // The command row of that name in either set or a submenu; null when there is none.
  QAction* Command(const QString& name) const;

  // Puts the signed-in or the signed-out rows into the menu, in place of the others.
  void ShowRows(bool signedIn);

  // The synchronise-now row, in its view and on its action alike.
  void SetSyncNowTitle(const QString& title);
  void SetSyncNowEnabled(bool enabled);
  // Both version rows.
  void SetVersion(const QString& version);

  // The menu the icon opens.
  std::unique_ptr<QMenu> trayMenu;
  std::unique_ptr<QMenu> helpSubmenu;
  // The rows of the menu while signed in and while signed out, in their order.
  QList<QAction*> signedInRows;
  QList<QAction*> signedOutRows;

  QAction* signInItem = nullptr;
  QWidgetAction* syncNowItem = nullptr;
  SyncNowView* syncNowView = nullptr;
  QAction* pauseSyncItem = nullptr;
  QAction* mShowHideNotificationItem = nullptr;
  QAction* recentlyAddedFoldersItem = nullptr;
  QAction* upgradeMenuItem = nullptr;
  QAction* loggedInHelpItem = nullptr;
  QAction* loggedOutHelpItem = nullptr;
  QAction* toggleLoggingLevelItem = nullptr;
  QAction* additionalSupportSubmenuItem = nullptr;
  QAction* debugSubmenuItem = nullptr;
  // Each set has a version row of its own (a view sits in one menu row at a time).
  QWidgetAction* versionInfoItem = nullptr;
  VersionInfoView* versionInfoView = nullptr;
  QWidgetAction* loggedOutVersionInfoItem = nullptr;
  VersionInfoView* loggedOutVersionInfoView = nullptr;
};

}  // namespace ZEV
