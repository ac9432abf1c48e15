#include "agent/tray/StatusItem.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidgetAction>

#include "agent/Translation.h"
#include "agent/tray/ITrayServices.h"
#include "agent/tray/LinuxIconUtils.h"
#include "agent/tray/StatusState.h"
#include "agent/tray/SyncNowView.h"
#include "agent/tray/VersionInfoView.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/Logger.h"

namespace ZEV {
namespace {

constexpr int kSyncingFrames = 8;
constexpr int kFirstSyncingKind = 6;
constexpr int kAnimationMilliseconds = 100;
const wchar_t* const kNotificationsKey = L"Notifications";


bool LoggingRaised(const ZEVLOG::Logger& logger) {
  return logger.GetOverride() == ZEVLOG::kVerbose;
}

}  // namespace

StatusItem::StatusItem(boost::shared_ptr<ITrayServices> services,
                       SignedInMenuDelegate::Modifiers modifiers)
    : mServices(std::move(services)),
      mCommands(mServices),
      mSignedInMenuDelegate(new SignedInMenuDelegate(
          *mServices, mMenus.upgradeMenuItem, mMenus.additionalSupportSubmenuItem,
          mMenus.debugSubmenuItem, std::move(modifiers), this)),
      mStatusItem(new QSystemTrayIcon(this)) {
  mMenus.SetVersion(QString::fromStdWString(mServices->Version()));
  mMenus.syncNowView->SetOnSynchronize([this] { mServices->DoSynchronize(true); });
  // The row's action is what a keyboard or an exported menu triggers; it is disabled whenever
  // the view is.
  connect(mMenus.syncNowItem, &QAction::triggered, this, [this] { mServices->DoSynchronize(true); });
  connect(mMenus.trayMenu.get(), &QMenu::aboutToShow, this, [this] {
    if (mLoggedIn) {
      mSignedInMenuDelegate->menuWillOpen();
    }
  });
  ConnectCommands(*mMenus.trayMenu);
  ConnectCommands(*mMenus.helpSubmenu);
  const ZEVLOG::Logger* logger = ZEVLOG::Logger::Default();
  updateLoggingLevelMenuitem(logger != nullptr && LoggingRaised(*logger));
  mMenus.additionalSupportSubmenuItem->setVisible(false);
  mMenus.debugSubmenuItem->setVisible(false);
  MoveHelpSubmenu(mMenus.loggedInHelpItem, mMenus.loggedOutHelpItem);

  // Both clicks open the menu: the context menu on the secondary button, a popup on the
  // primary one (desktops differ in which they send).
  connect(mStatusItem, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) {
              mMenus.trayMenu->popup(QCursor::pos());
            }
          });
  // The one menu for the icon's whole life: a sign-in change swaps its rows (see StatusMenus).
  mStatusItem->setContextMenu(mMenus.trayMenu.get());
  mTrayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
  if (!mTrayAvailable) {
    // In the start-up area: the tray's own area logs only errors by default.
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kStartup,
                 L"No system tray: the agent runs without its status icon; starting it again "
                 L"opens the Tarnwick folder or the sign-in");
  }
}

StatusItem::~StatusItem() {
  StopAnimation();
  // The icon goes before the menus it refers to.
  mStatusItem->setContextMenu(nullptr);
  delete mStatusItem;
}

void StatusItem::ConnectCommands(QMenu& menu) {
  for (QAction* action : menu.findChildren<QAction*>()) {
    const QString name = action->objectName();
    if (name.isEmpty() || action->menu() != nullptr) {
      continue;
    }
    if (name == QLatin1String("pauseSync")) {
      connect(action, &QAction::triggered, this, &StatusItem::pauseSync);
    } else if (name == QLatin1String("showHideNotification")) {
      connect(action, &QAction::triggered, this, &StatusItem::showHideNotification);
    } else if (name == QLatin1String("toggleLoggingLevel")) {
      connect(action, &QAction::triggered, this, &StatusItem::toggleLoggingLevel);
    } else {
      connect(action, &QAction::triggered, this, [this, name] { mCommands.Run(name); });
    }
  }
}

void StatusItem::MoveHelpSubmenu(QAction* from, QAction* to) {
  from->setMenu(static_cast<QMenu*>(nullptr));
  to->setMenu(mMenus.helpSubmenu.get());
}

QString StatusItem::ToolTip() const { return mStatusItem->toolTip(); }

bool StatusItem::IsAnimating() const { return mSyncingTimer != nullptr; }

void StatusItem::OnSignInStatusChange(int status) {
  if (status == StatusState::kSignedIn && mMandatoryUpgradeInPlay) {
    mServices->DoLogOut();
  } else if (status == StatusState::kSignedIn) {
    mLoggedIn = true;
    // Before the rows show: a tray host that draws the menu itself reads them as they are.
    mSignedInMenuDelegate->UpdateUpgradeItem();
    const bool notifications =
        IPreferences::Instance()->GetBoolSetting(kNotificationsKey, true);
    mMenus.mShowHideNotificationItem->setText(notifications ? Tr("Hide Notifications")
                                                            : Tr("Show Notifications"));
    const bool paused = mServices->IsPaused();
    mMenus.pauseSyncItem->setText(paused ? Tr("Resume Sync") : Tr("Pause Sync"));
    mMenus.SetSyncNowEnabled(!paused);
    UpdateRAF();
    MoveHelpSubmenu(mMenus.loggedOutHelpItem, mMenus.loggedInHelpItem);
  } else {
    mLoggedIn = false;
    MoveHelpSubmenu(mMenus.loggedInHelpItem, mMenus.loggedOutHelpItem);
  }
  mMenus.ShowRows(mLoggedIn);
  RefreshState();
}

void StatusItem::disableSigninMenuItem() {
  mMandatoryUpgradeInPlay = true;
  mMenus.signInItem->setEnabled(false);
}

StatusFacts StatusItem::ReadFacts() {
  StatusFacts facts;
  if (mLoggedIn) {
    facts = mServices->ReadConditions();
    // The limits are read at every redraw: the server may have changed them.
    facts.filesPerFolderLimit =
        static_cast<std::int64_t>(mServices->Option(kOptionMaxFilesInFolder).GetValue());
    facts.foldersPerFolderLimit =
        static_cast<std::int64_t>(mServices->Option(kOptionMaxFoldersInFolder).GetValue());
  }
  facts.loggedIn = mLoggedIn;
  return facts;
}

int StatusItem::DeriveState() { return StatusState::Derive(ReadFacts()); }

void StatusItem::RefreshState() {
  const StatusFacts facts = ReadFacts();
  mState = StatusState::Derive(facts);
  if (mLoggedIn) {
    // The server's options may have changed what the account offers.
    mSignedInMenuDelegate->UpdateUpgradeItem();
  }
  ShowImage(StatusState::ImageKind(mState));
  const QString tip = StatusState::ToolTipKey(mState, facts);
  mStatusItem->setToolTip(tip.isEmpty() ? QString() : Tr(tip));

  if (mState == StatusState::kSynchronized) {
    mMenus.syncNowView->SetLastSyncTime(QDateTime::currentDateTime());
  }
  if (mState != StatusState::kSyncing) {
    StopAnimation();
    return;
  }
  mMenus.SetSyncNowTitle(Tr("Synchronizing Folders"));
  mMenus.SetSyncNowEnabled(false);
  mSyncingIconIndex = 0;
  StopAnimation();
  mSyncingTimer.reset(new QTimer());
  mSyncingTimer->setInterval(kAnimationMilliseconds);
  connect(mSyncingTimer.get(), &QTimer::timeout, this, &StatusItem::syncingIconEvent);
  mSyncingTimer->start();
}

void StatusItem::StopAnimation() { mSyncingTimer.reset(); }

void StatusItem::ShowImage(int kind) {
  mShownKind = kind;
  mStatusItem->setIcon(kind < 0 ? QIcon() : LinuxIconUtils::sharedIconUtils().iconForKind(kind));
  // The icon enters the tray with its first image: shown without one, it would stand blank in
  // the tray until the launch sets the signed-out state.
  if (kind >= 0 && mTrayAvailable && !mStatusItem->isVisible()) {
    mStatusItem->show();
  }
}

void StatusItem::syncingIconEvent() {
  if (mSyncingIconIndex < 0 || mSyncingIconIndex >= kSyncingFrames) {
    ShowImage(-1);
    return;
  }
  ShowImage(kFirstSyncingKind + mSyncingIconIndex);
  mSyncingIconIndex = (mSyncingIconIndex + 1) % kSyncingFrames;
}

void StatusItem::OnSynchronizationStarted() { RefreshState(); }

void StatusItem::OnSynchronizationFinished() {
  // The row follows every pass's end: a pass that showed an error (or a sign-out) after it
  // started ends outside the syncing state, and its title would otherwise stay "Synchronizing
  // Folders" over an idle agent.
  mMenus.SetSyncNowTitle(Tr("Synchronize Now"));
  mMenus.SetSyncNowEnabled(!mServices->IsPaused());
  if (mState == StatusState::kSyncing) {
    StopAnimation();
    mServices->CheckForOverLimit();
  }
  // Every pass: one that never counted as syncing (a quiet timer pass) may still end an
  // error shown since an earlier one, such as a lost network.
  RefreshState();
}

void StatusItem::pauseSync() {
  const bool wasPaused = mServices->IsPaused();
  if (wasPaused) {
    mServices->Resume();
  } else {
    mServices->Pause();
  }
  mMenus.pauseSyncItem->setText(wasPaused ? Tr("Pause Sync") : Tr("Resume Sync"));
  mMenus.SetSyncNowEnabled(wasPaused);
  if (mState == StatusState::kSyncing) {
    mMenus.SetSyncNowTitle(Tr("Synchronize Now"));
    StopAnimation();
  }
  RefreshState();
}

void StatusItem::showHideNotification() {
  const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  const bool on = !preferences->GetBoolSetting(kNotificationsKey, true);
  preferences->SetSetting(kNotificationsKey, on);
  mMenus.mShowHideNotificationItem->setText(on ? Tr("Hide Notifications")
                                               : Tr("Show Notifications"));
}

void StatusItem::toggleLoggingLevel() {
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kShell, L"toggleLoggingLevel");
  ZEVLOG::Logger* logger = ZEVLOG::Logger::Default();
  if (logger == nullptr) {
    return;
  }
  logger->SetOverride(LoggingRaised(*logger) ? ZEVLOG::kOff : ZEVLOG::kVerbose);
  updateLoggingLevelMenuitem(LoggingRaised(*logger));
}

void StatusItem::updateLoggingLevelMenuitem(bool raised) {
  mMenus.toggleLoggingLevelItem->setText(raised ? Tr("Decrease Logging Level")
                                                : Tr("Increase Logging Level"));
}

void StatusItem::UpdateRAF() {
  // Not translated: the count is the point of the row.
  const long count = mServices->RecentlyAddedFolderCount();
  QAction* row = mMenus.recentlyAddedFoldersItem;
  if (count > 0) {
    row->setText(QStringLiteral("Recently Added Folders (%1)").arg(count));
    row->setEnabled(true);
  } else {
    row->setText(QStringLiteral("Recently Added Folders"));
    row->setEnabled(false);
  }
}

}  // namespace ZEV
