/*
 * Builds and drives the update prompt, a non-modal dialog whose outcome goes to the UI controller
 * singleton instead of being returned. The setters fill in the message, the release notes address
 * and the install route; run() hands the window to the application delegate and shows it.
 * Installing, quitting and closing all pass through Finish(), so whichever comes first does the
 * work and a later one does not repeat it. The steps that need the UI controller are skipped when
 * there is none.
 */
#include "windows/autoupdate/AutoUpdateWindowController.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "agent/UIController.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "foundation/Log.h"

namespace ZEV {

namespace {

// Translations are looked up under the "AutoUpdate" context; without one the English text comes
// back.
QString T(const char* english) { return QCoreApplication::translate("AutoUpdate", english); }

// A flat button drawn as a link: the button's own font, underlined, in link blue.
void StyleAsLink(QPushButton* button) {
  QFont font = button->font();
  font.setUnderline(true);
  button->setFont(font);
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, QColor(0, 0, 238));
  button->setPalette(palette);
  button->setFlat(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; }"));
}

}  // namespace

boost::shared_ptr<IAutoUpdateWindow> AutoUpdateWindowController::Create() {
  // The interface is one of two bases, so the deleter casts back to the dialog class to reach
  // QObject's deleteLater().
  return boost::shared_ptr<IAutoUpdateWindow>(
      new AutoUpdateWindowController(),
      [](IAutoUpdateWindow* window) { static_cast<AutoUpdateWindowController*>(window)->deleteLater(); });
}

AutoUpdateWindowController::AutoUpdateWindowController(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AutoUpdate"));
  setWindowTitle(T("Tarnwick Desktop App Update"));
  setModal(false);

  // The widgets are children of the dialog and the inner layouts are adopted by addLayout, so
  // nothing built here is deleted by hand.
  QLabel* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(64, 64));
  icon->setAlignment(Qt::AlignTop);

  mHeader = new QLabel(this);
  mHeader->setObjectName(QStringLiteral("header"));
  QFont headerFont = mHeader->font();
  headerFont.setBold(true);
  headerFont.setPointSizeF(headerFont.pointSizeF() * 1.2);
  mHeader->setFont(headerFont);
  mHeader->setWordWrap(true);

  mMessage = new QTextBrowser(this);
  mMessage->setObjectName(QStringLiteral("message"));
  mMessage->setOpenLinks(false);
  mMessage->setMinimumSize(440, 110);

  mInstallRoute = new QLabel(this);
  mInstallRoute->setObjectName(QStringLiteral("installRoute"));
  mInstallRoute->setWordWrap(true);
  mInstallRoute->hide();

  mHelpReleaseNotes = new QPushButton(this);
  mHelpReleaseNotes->setObjectName(QStringLiteral("helpReleaseNotes"));
  StyleAsLink(mHelpReleaseNotes);
  mHelpReleaseNotes->setText(T("Why should I update?"));
  // A push button in a dialog is auto-default unless told otherwise and takes over Enter while it
  // has the focus. It is switched off here and for the later button, so Enter stays with the
  // install button.
  mHelpReleaseNotes->setAutoDefault(false);

  mQuitLaterButton = new QPushButton(T("Remind Me Later"), this);
  mQuitLaterButton->setObjectName(QStringLiteral("quitLaterButton"));
  mQuitLaterButton->setAutoDefault(false);
  mInstallButton = new QPushButton(T("Install Update"), this);
  mInstallButton->setObjectName(QStringLiteral("installButton"));
  mInstallButton->setDefault(true);

  QHBoxLayout* buttons = new QHBoxLayout;
  buttons->addWidget(mHelpReleaseNotes);
  buttons->addStretch(1);
  buttons->addWidget(mQuitLaterButton);
  buttons->addWidget(mInstallButton);

  QVBoxLayout* text = new QVBoxLayout;
  text->addWidget(mHeader);
  text->addWidget(mMessage, 1);
  text->addWidget(mInstallRoute);
  text->addLayout(buttons);

  QHBoxLayout* outer = new QHBoxLayout(this);
  outer->setContentsMargins(20, 20, 20, 16);
  outer->setSpacing(16);
  outer->addWidget(icon, 0, Qt::AlignTop);
  outer->addLayout(text, 1);

  connect(mInstallButton, &QPushButton::clicked, this, &AutoUpdateWindowController::install);
  connect(mQuitLaterButton, &QPushButton::clicked, this, &AutoUpdateWindowController::quit);
  connect(mHelpReleaseNotes, &QPushButton::clicked, this,
          &AutoUpdateWindowController::showHelpAndReleaseNotes);
}

AutoUpdateWindowController::~AutoUpdateWindowController() = default;

void AutoUpdateWindowController::run() {
  ZEVLinuxAppDelegate::clawUpgradeToFront(this);
  show();
  raise();
  activateWindow();
}

void AutoUpdateWindowController::setHelpAndReleaseNotesLocation(const std::wstring& url) {
  mHelpAndReleaseNotesLocation = QString::fromStdWString(url);
}

// For a mandatory update the call itself already acts: it logs the user out and disables the
// sign-in menu item, before any button is pressed. An optional update changes only the texts.
void AutoUpdateWindowController::setUpdateMessageAndManditory(const std::wstring& message,
                                                               bool mandatory) {
  mMandatory = mandatory;
  // Set as plain text, so markup in the message is shown as written.
  mMessage->setPlainText(QString::fromStdWString(message));
  if (!mandatory) {
    mHeader->setText(T("An update of Tarnwick Desktop App is available."));
    mQuitLaterButton->setText(T("Remind Me Later"));
    return;
  }
  mHeader->setText(T("A mandatory update of Tarnwick Desktop App is available."));
  mQuitLaterButton->setText(T("Quit"));
  if (const boost::shared_ptr<UIController> ui = UIController::Instance()) {
    ui->DoLogOut();
  }
  if (ZEVLinuxAppDelegate* delegate = ZEVLinuxAppDelegate::Shared()) {
    delegate->disableSigninMenuItem();
  }
}

void AutoUpdateWindowController::setInstallRoute(UpdateInstallRoute route) {
  const bool installs = route == UpdateInstallRoute::kByThisAgent;
  // Hidden, it is no default either: Enter must not reach a button that is not there.
  mInstallButton->setVisible(installs);
  mInstallButton->setDefault(installs);
  // For kByThisAgent the label is only hidden and keeps whatever text it had.
  mInstallRoute->setVisible(!installs);
  if (route == UpdateInstallRoute::kThroughItsPackage) {
    mInstallRoute->setText(
        T("This copy of Tarnwick Desktop App was installed from a package: install the update "
          "with your system's package manager."));
  } else if (route == UpdateInstallRoute::kNotByThisBuild) {
    mInstallRoute->setText(
        T("This build of Tarnwick Desktop App cannot install updates itself: get the new "
          "version from where you got this one."));
  }
}

// The flag is never reset, so one window serves one prompt.
bool AutoUpdateWindowController::Finish() {
  if (mFinished) {
    return false;
  }
  mFinished = true;
  return true;
}

void AutoUpdateWindowController::install() {
  if (!Finish()) {
    return;
  }
  ZEVLinuxAppDelegate::clearUpgradeWindow();
  // Held for both calls below, so the controller that installs is also the one told that the
  // prompt is closed.
  const boost::shared_ptr<UIController> ui = UIController::Instance();
  if (ui) {
    ui->DoInstallUpdate();
  }
  hide();
  // Also after a failed install: a prompt still counted as open would keep every later one
  // away.
  if (ui) {
    ui->DoInstallUpdatePromptClosed();
  }
}

void AutoUpdateWindowController::quit() {
  if (!Finish()) {
    return;
  }
  const boost::shared_ptr<UIController> ui = UIController::Instance();
  if (mMandatory && ui) {
    ui->Exit();
  }
  ZEVLinuxAppDelegate::clearUpgradeWindow();
  if (ui) {
    ui->DoInstallUpdatePromptClosed();
  }
  // The call above may drop the last reference to this window; since the deleter from Create()
  // defers the deletion, the object is still alive here.
  hide();
}

// Does not hide the window itself: closeEvent accepts the event and Qt then hides it. After
// install() or quit() this only returns true, so the controller is not told twice.
bool AutoUpdateWindowController::windowShouldClose() {
  if (!Finish()) {
    return true;
  }
  ZEVLinuxAppDelegate::clearUpgradeWindow();
  const boost::shared_ptr<UIController> ui = UIController::Instance();
  if (mMandatory && ui) {
    ui->Exit();
  }
  if (ui) {
    ui->DoInstallUpdatePromptClosed();
  }
  return true;
}

// QDialog::closeEvent is left out on purpose of this path: it would call reject(), which leads
// back to close().
void AutoUpdateWindowController::closeEvent(QCloseEvent* event) {
  event->setAccepted(windowShouldClose());
}

// QDialog::reject() would hide the dialog without a close event, and Escape would then get past a
// mandatory update; close() leads through closeEvent to windowShouldClose().
void AutoUpdateWindowController::reject() { close(); }

// StrictMode refuses a malformed address instead of repairing it. A file address fails the scheme
// test, and an http address without a host fails the last one.
bool AutoUpdateWindowController::IsReleaseNotesLink(const QString& url) {
  const QUrl link(url, QUrl::StrictMode);
  const QString scheme = link.scheme().toLower();
  return link.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
         !link.host().isEmpty();
}

void AutoUpdateWindowController::showHelpAndReleaseNotes() {
  // Checked at the click and not when the address is set, so with an unusable address the button
  // is still there but only logs a warning.
  if (!IsReleaseNotesLink(mHelpAndReleaseNotesLocation)) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUpdate,
                 L"Release notes not opened, not a web address: "
                     << mHelpAndReleaseNotesLocation.toStdWString());
    return;
  }
  if (const boost::shared_ptr<UIController> ui = UIController::Instance()) {
    ui->DisplayURLInBrowser(mHelpAndReleaseNotesLocation.toStdWString());
  }
}

}  // namespace ZEV
