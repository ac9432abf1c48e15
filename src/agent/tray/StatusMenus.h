#pragma once

#include <QString>
#include <memory>

class QAction;
class QMenu;
class QWidgetAction;

namespace ZEV {

class SyncNowView;
class VersionInfoView;

// The rows of the two status menus, one for the signed-in and one for the signed-out user.
// Every command row carries its command's name as object name ("openHelp", "pauseSync"), so
// the status item connects them by name; the rows that change at run time are kept here.
//
// The help submenu sits under one help row at a time (the status item moves it); the support
// submenu shows only on request and the debug submenu never.
//
// The rows drawn by views (synchronise now, the versions) also carry their title and enabled
// state on their actions: a desktop whose tray host draws the menu itself (the menu exported over
// D-Bus) shows only the actions, so a row known only to its view would come out blank there. The
// views are kept for menus that Qt draws.
//
// Thread contract: main thread only.
class StatusMenus {
 public:
  StatusMenus();
  ~StatusMenus();
  StatusMenus(const StatusMenus&) = delete;
  StatusMenus& operator=(const StatusMenus&) = delete;

  // The command row of that name in any of the menus; null when there is none.
  QAction* Command(const QString& name) const;

  // The synchronise-now row, in its view and on its action alike.
  void SetSyncNowTitle(const QString& title);
  void SetSyncNowEnabled(bool enabled);
  // Both version rows.
  void SetVersion(const QString& version);

  std::unique_ptr<QMenu> statusMenu;
  std::unique_ptr<QMenu> statusSignedOutMenu;
  std::unique_ptr<QMenu> helpSubmenu;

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
  // Each menu has a version row of its own (a widget sits in one menu at a time).
  QWidgetAction* versionInfoItem = nullptr;
  VersionInfoView* versionInfoView = nullptr;
  QWidgetAction* loggedOutVersionInfoItem = nullptr;
  VersionInfoView* loggedOutVersionInfoView = nullptr;
};

}  // namespace ZEV
