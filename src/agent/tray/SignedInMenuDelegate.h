#pragma once

#include <QObject>
#include <functional>

class QAction;
class QMenu;

namespace ZEV {

class ITrayServices;

// Prepares the signed-in menu each time it opens: the upgrade row shows only when the server
// lets this user upgrade, the support submenu only while Control and Shift are both held, the
// debug submenu never.
//
// The upgrade row also follows the account outside the opening: a tray host that draws the menu
// itself (exported over D-Bus) may never ask Qt before it shows the rows.
//
// Thread contract: main thread only.
class SignedInMenuDelegate : public QObject {
  Q_OBJECT
 public:
  using Modifiers = std::function<Qt::KeyboardModifiers()>;

  // Reads the keys with QGuiApplication::queryKeyboardModifiers unless given another source.
  SignedInMenuDelegate(ITrayServices& services, QAction* upgradeMenuItem,
                       QAction* additionalSupportMenuItem, QAction* debugMenuItem,
                       Modifiers modifiers = Modifiers(), QObject* parent = nullptr);

  // Connected to the menu's aboutToShow.
  void menuWillOpen();
  // Shows the upgrade row exactly when the account may be upgraded.
  void UpdateUpgradeItem();

 private:
  ITrayServices& mServices;
  QAction* mUpgradeMenuItem;
  QAction* mAdditionalSupportMenuItem;
  QAction* mDebugMenuItem;
  Modifiers mModifiers;
};

}  // namespace ZEV
