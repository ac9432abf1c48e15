#pragma once

#include <QObject>
#include <QString>
#include <boost/shared_ptr.hpp>
#include <memory>

#include "agent/tray/MenuCommands.h"
#include "agent/tray/SignedInMenuDelegate.h"
#include "agent/tray/StatusFacts.h"
#include "agent/tray/StatusMenus.h"

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace ZEV {

class ITrayServices;

// The agent's presence in the desktop's tray: one icon whose image and tooltip show the state
// derived from the synchronisation (animated while a pass runs), and one menu whose rows are
// those of the signed-out or of the signed-in user, with the commands that change the menu
// itself (pause, notifications, logging level). The other commands go to MenuCommands.
//
// The icon enters the tray with its first image. Without a tray host it is never shown (one
// warning in the log); the state, the menus and the commands work the same, and a second start
// of the agent opens the workspace or the sign-in.
//
// The animation runs only while the state is "a pass is running": every derivation of
// another state stops it, so a sign-out during a pass leaves no syncing frames over the
// signed-out image.
//
// Thread contract: main thread only; the synchronisation listeners reach it through the
// status area, which the main-thread marshaller calls.
class StatusItem : public QObject {
  Q_OBJECT
 public:
  StatusItem(boost::shared_ptr<ITrayServices> services,
             SignedInMenuDelegate::Modifiers modifiers = SignedInMenuDelegate::Modifiers());
  ~StatusItem() override;

  // 1 signed in, anything else signed out.
  void OnSignInStatusChange(int status);
  // A mandatory update signed the user out: from now on every sign-in is undone at once.
  void disableSigninMenuItem();
  int DeriveState();
  void RefreshState();
  // The animation timer's tick: the next syncing frame.
  void syncingIconEvent();
  void OnSynchronizationStarted();
  void OnSynchronizationFinished();
  void updateLoggingLevelMenuitem(bool raised);
  void UpdateRAF();

  void pauseSync();
  void showHideNotification();
  void toggleLoggingLevel();

  bool IsLoggedIn() const { return mLoggedIn; }
  int State() const { return mState; }
  // The image kind shown; -1 when the image is cleared.
  int ShownImageKind() const { return mShownKind; }
  QString ToolTip() const;
  bool IsAnimating() const;
  StatusMenus& Menus() { return mMenus; }
  SignedInMenuDelegate& MenuDelegate() { return *mSignedInMenuDelegate; }

 private:
  // Everything the state and tooltip need; only the sign-in flag while signed out.
  StatusFacts ReadFacts();
  void ShowImage(int kind);
  void StopAnimation();
  void ConnectCommands(QMenu& menu);
  void MoveHelpSubmenu(QAction* from, QAction* to);

  boost::shared_ptr<ITrayServices> mServices;
  StatusMenus mMenus;
  MenuCommands mCommands;
  SignedInMenuDelegate* mSignedInMenuDelegate;
  QSystemTrayIcon* mStatusItem;
  std::unique_ptr<QTimer> mSyncingTimer;
  // Whether a tray host took the tray when the item was made.
  bool mTrayAvailable = false;
  int mSyncingIconIndex = 0;
  int mState = 0;
  int mShownKind = -1;
  bool mLoggedIn = false;
  bool mMandatoryUpgradeInPlay = false;
};

}  // namespace ZEV
