/*
 * Shows a dialog with fixed news text and remembers on closing whether the user wants it again.
 * The Close button hides the dialog itself, while Escape and the close control arrive in reject;
 * both paths pass through checkForDontShow, the one place that writes the preference.
 */
#include "windows/whatsnew/WhatsNewWindowController.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "agent/Translation.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"

#ifndef ZEV_VERSION
// Used when the build defines no version; the heading then ends in "0.0.0".
#define ZEV_VERSION "0.0.0"
#endif

namespace ZEV {

WhatsNewWindowController::WhatsNewWindowController()
    : mDontShowCheck(new QCheckBox(Tr("Don't show this again"))),
      mCloseButton(new QPushButton(Tr("Close"))) {
  setObjectName(QStringLiteral("WhatsNew"));
  setWindowTitle(Tr("What's New in Tarnwick"));
  setMinimumWidth(460);
  // The version is put in after the translation, so the lookup text stays the same from version to
  // version.
  auto* heading = new QLabel(Tr("What's new in Tarnwick %1").arg(QStringLiteral(ZEV_VERSION)));
  QFont font = heading->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.3);
  heading->setFont(font);
  // QLabel recognises the tags and draws a list, so a translation has to keep them.
  auto* body = new QLabel(
      Tr("<ul><li>Choose which folders of your workspace this computer keeps, from the tray "
         "menu.</li><li>A short tutorial welcomes new users after their first sign-in.</li>"
         "<li>The file manager shows the sync state of every file.</li></ul>"));
  body->setWordWrap(true);
  mCloseButton->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(mDontShowCheck);
  buttons->addStretch();
  buttons->addWidget(mCloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(body, 1);
  layout->addLayout(buttons);
  connect(mCloseButton, &QPushButton::clicked, this, [this] { closeButtonPressed(); });
}

WhatsNewWindowController::~WhatsNewWindowController() = default;

void WhatsNewWindowController::run() {
  // Changing a window flag hides a window that is already showing, so this comes before show().
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  show();
  raise();
  activateWindow();
  ZEVLinuxAppDelegate::clawToFront();
}

void WhatsNewWindowController::closeButtonPressed() {
  // hide() does not go through reject(), so the box has to be read here as well.
  hide();
  checkForDontShow();
}

void WhatsNewWindowController::checkForDontShow() {
  if (mDontShowCheck->isChecked()) {
    IPreferences::Instance()->SetSetting(DONTSHOWWHATSNEW, true);
  }
}

void WhatsNewWindowController::reject() {
  // Stored before QDialog::reject() emits its signals, so whoever listens to them finds the choice
  // already saved.
  checkForDontShow();
  QDialog::reject();
}

}  // namespace ZEV
