/*
 * Sets which menu rows show as the signed-in menu opens, from the account and the keys held.
 * StatusItem also runs the upgrade check by itself, at sign-in and on state refreshes.
 */
#include "agent/tray/SignedInMenuDelegate.h"

#include <QAction>
#include <QGuiApplication>

#include "agent/tray/ITrayServices.h"

namespace ZEV {

// An empty modifiers function is replaced here, so mModifiers can be called without a check.
SignedInMenuDelegate::SignedInMenuDelegate(ITrayServices& services, QAction* upgradeMenuItem,
                                           QAction* additionalSupportMenuItem,
                                           QAction* debugMenuItem, Modifiers modifiers,
                                           QObject* parent)
    : QObject(parent),
      mServices(services),
      mUpgradeMenuItem(upgradeMenuItem),
      mAdditionalSupportMenuItem(additionalSupportMenuItem),
      mDebugMenuItem(debugMenuItem),
      mModifiers(modifiers ? std::move(modifiers)
                           : Modifiers([] { return QGuiApplication::queryKeyboardModifiers(); })) {}

void SignedInMenuDelegate::menuWillOpen() {
  UpdateUpgradeItem();
  // One reading serves both tests; Control alone leaves the row hidden.
  const Qt::KeyboardModifiers held = mModifiers();
  mAdditionalSupportMenuItem->setVisible(held.testFlag(Qt::ControlModifier) &&
                                         held.testFlag(Qt::ShiftModifier));
  mDebugMenuItem->setVisible(false);
}

void SignedInMenuDelegate::UpdateUpgradeItem() {
  mUpgradeMenuItem->setVisible(mServices.CanUserUpgradeAccount());
}

}  // namespace ZEV
