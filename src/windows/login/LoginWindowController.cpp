/*
 * Runs the sign-in dialog as a set of pages: showView switches between them and remembers the
 * current and the previous one. Signing on first asks the host which modes the address has; the
 * answer returns through LoginControllerSymbiote and leads to the password login or the single
 * sign-on page. Attempts leave through the login callback or the sign-up bridge while the progress
 * page shows, and their outcome comes back through loginSuccess, loginFailed, signUpSuccess or
 * signUpFailed. Address, password and callbacks are set first, then run is called, once per
 * window.
 */
#include "windows/login/LoginWindowController.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

#include "agent/PlaceholderText.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "foundation/options/OptionType.h"
#include "session/ILoginUXInterface.h"
#include "session/ISignUpInterface.h"
#include "windows/login/CommandCapableTextField.h"
#include "windows/login/ILoginWindowHost.h"
#include "windows/login/LoginControllerSymbiote.h"
#include "windows/login/SAMLPageAddress.h"
#include "windows/login/SAMLWebView.h"

namespace ZEV {
namespace {

// Two failure codes get their own reaction: the first offers to move on to the sign-in page, the
// second shows the validation page in place of an error box.
constexpr long long kAccountExistsCode = 6004;
constexpr long long kAccountNotValidatedCode = 27;
constexpr int kSAMLPageWidth = 720;
constexpr int kSAMLPageHeight = 460;
// Messages are at least this wide, so that long addresses do not wrap into a narrow column.
constexpr int kMessageWidth = 500;

QString T(const char* english) { return LoginWindowLayout::Localized(english); }

// Case is ignored in the whole address, so spellings that differ only in capitals count as the
// same user.
bool SameAddress(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString Fill(const QString& format, const QStringList& values) {
  return PlaceholderText::Fill(format, values);
}

}  // namespace

LoginWindowController::LoginWindowController(boost::shared_ptr<ILoginWindowHost> host,
                                             QWidget* parent)
    : QDialog(parent), host_(std::move(host)), layout_(new LoginWindowLayout(this)) {
  // The layout must already have put an opacity effect on the border; the cast is not checked.
  static_cast<QGraphicsOpacityEffect*>(layout_->border->graphicsEffect())->setOpacity(0.6);
  // The label's text is the format with the placeholder. It is kept now because showView
  // overwrites the label with a filled copy.
  validationFormat_ = layout_->validationSentTo->text();
  layout_->progress->setRange(0, 1);
  const LoginWindowLayout& v = *layout_;
  connect(v.selectContinue, &QPushButton::clicked, this, [this] { select(); });
  connect(v.signOnButton, &QPushButton::clicked, this, [this] { signOn(); });
  connect(v.loginBack, &QPushButton::clicked, this, [this] { goBack(); });
  connect(v.corpSingleSignon, &QPushButton::clicked, this, [this] { switchToSAMLEmail(); });
  connect(v.signUpContinue, &QPushButton::clicked, this, [this] { signUp(); });
  connect(v.signUpBack, &QPushButton::clicked, this, [this] { goBack(); });
  connect(v.signUpTOSAgree, &QCheckBox::toggled, this, [this] { signUpChanged(); });
  connect(v.signUpTOS, &QPushButton::clicked, this, [this] { tosClicked(); });
  connect(v.resendLink, &QPushButton::clicked, this, [this] { resendLinkClick(); });
  connect(v.validationSignOn, &QPushButton::clicked, this, [this] { activateSignOn(); });
  connect(v.validationBack, &QPushButton::clicked, this, [this] { goBack(); });
  connect(v.samlBack, &QPushButton::clicked, this, [this] { backFromSAML(); });
  connect(v.samlContinue, &QPushButton::clicked, this, [this] { signOn(); });
  connect(v.samlEmailBack, &QPushButton::clicked, this, [this] { goBack(); });
}

LoginWindowController::~LoginWindowController() = default;

void LoginWindowController::setLoginCallback(
    boost::shared_ptr<ILoginUXCallbackInterface> callback) {
  mLoginCallback = std::move(callback);
}

void LoginWindowController::setSignUpCallback(boost::weak_ptr<ISignUpInterface> callback) {
  mSignUpCallback = std::move(callback);
}

// Shows the dialog with the values set before and connects the text fields. A second run on the
// same window would connect them again, and each edit would then be handled twice.
void LoginWindowController::run() {
  LoginWindowLayout& v = *layout_;
  v.signUpContinue->setEnabled(false);
  loginDisplayedFromSelect_ = true;
  // The address known at the start is what later sign-ins are compared with in signOn and
  // validateReturnedSAMLEmail. When it is empty, any address is accepted there.
  originalEmail_ = userEmail_;
  host_->BringAgentToFront();
  v.email->setText(userEmail_);
  v.pw->setText(userPassword_);
  show();
  raise();
  activateWindow();
  // The choice between signing in and signing up is skipped when an address is already known or
  // the kOptionAutoUpdateOff option is enabled.
  if (host_->GetOption(kOptionAutoUpdateOff).GetEnabled() || !userEmail_.isEmpty()) {
    showView(kSignIn);
  } else {
    showView(kChoice);
  }
  for (CommandCapableTextField* field : {v.email, v.samlEmail}) {
    connect(field, &CommandCapableTextField::textDidChange, this,
            [this, field] { emailTextDidChange(field); });
  }
  for (CommandCapableTextField* field : {v.signUpEmail, v.signUpPw, v.signUpPwConf}) {
    connect(field, &CommandCapableTextField::textDidChange, this, [this] { signUpChanged(); });
  }
  emailTextDidChange(v.email);
  LoginWindowLayout::StyleAsLink(v.resendLink, v.resendLink->text(),
                                 v.resendTextField->font().pointSize());
  LoginWindowLayout::StyleAsLink(v.signUpTOS, v.signUpTOS->text(),
                                 v.signUpTOS->font().pointSize());
}

// For a verified account the address is locked and the way back from the sign-in page is hidden.
// Without an address nothing is locked, as the user still has to type one.
void LoginWindowController::setAccountVerified(bool verified) {
  if (userEmail_.isEmpty()) {
    return;
  }
  layout_->email->setEnabled(!verified);
  layout_->loginBack->setVisible(!verified);
}

// Every page change goes through here, so the history, the busy bar, the window's size and the
// default button stay in step with the page shown.
void LoginWindowController::showView(int view) {
  LoginWindowLayout& v = *layout_;
  v.progress->setRange(0, 1);
  // The single sign-on page resizes and moves the dialog; leaving it for another page puts back
  // the geometry saved on entry.
  if (currentShownView_ == kSAMLPage && currentShownView_ != lastShownView_ &&
      view != kSAMLPage) {
    setGeometry(originalFrame_);
  }
  // The history is one step deep and is what backFromSAML and goBack read. Both values must be
  // updated before the branches below, since emailTextDidChange checks the text according to the
  // current page.
  lastShownView_ = currentShownView_;
  currentShownView_ = view;
  if (view == kSignIn) {
    emailTextDidChange(v.email);
  } else if (view == kValidationSent) {
    // Filled from the kept format, so that a second address replaces the first.
    v.validationSentTo->setText(Fill(validationFormat_, {userEmail_}));
  } else if (view == kProgress) {
    // A range of 0 to 0 makes Qt show a busy bar without a percentage; the 0 to 1 range set above
    // on each change stops it again.
    v.progress->setRange(0, 0);
  } else if (view == kSAMLPage) {
    // The geometry must be saved before the page is placed, or the enlarged frame would be the one
    // restored.
    originalFrame_ = geometry();
    placeForSAMLPage();
  }
  // The dialog presses its one default button on Return: the shown view's forward step, so that
  // Enter in the password field signs in.
  if (QPushButton* primary = v.PrimaryButton(view)) {
    primary->setDefault(true);
  }
  // The page constants double as indexes into the stacked pages, so their order has to match the
  // layout's.
  v.tabView->setCurrentIndex(view);
}

void LoginWindowController::placeForSAMLPage() {
  resize(kSAMLPageWidth, kSAMLPageHeight);
  QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (shown == nullptr) {
    return;
  }
  // The centre of the window's screen, also for a screen that does not start at 0.
  const QRect area = shown->availableGeometry();
  const QSize frame = frameGeometry().size();
  // On a screen whose area starts at x 1920 and is 1920 wide, the centre is 2879; a frame 720 wide
  // then goes to 2879 - 360 = 2519.
  move(area.center().x() - frame.width() / 2, area.center().y() - frame.height() / 2);
}

// Checks only the shape: exactly one @, and after it at least two non-empty pieces between dots. A
// domain of "b.c" gives "b" and "c" and passes, "b" gives one piece and fails, and "b..c" fails on
// its empty middle piece.
bool LoginWindowController::IsPlausibleEmail(const QString& text) {
  if (text.isEmpty()) {
    return false;
  }
  const QStringList parts = text.split(QLatin1Char('@'));
  if (parts.size() != 2) {
    return false;
  }
  const QStringList pieces = parts[1].split(QLatin1Char('.'));
  if (pieces.size() < 2) {
    return false;
  }
  for (const QString& piece : pieces) {
    if (piece.isEmpty()) {
      return false;
    }
  }
  return true;
}

// The text is judged only while one of the two address pages is shown; on other pages the result
// is true. Both forward buttons get the same state, whichever field changed.
void LoginWindowController::emailTextDidChange(CommandCapableTextField* field) {
  bool result = true;
  if (currentShownView_ == kSignIn || currentShownView_ == kSAMLEmail) {
    result = IsPlausibleEmail(field->text());
  }
  isReasonableEmail_ = result;
  layout_->signOnButton->setEnabled(result);
  layout_->samlContinue->setEnabled(result);
}

void LoginWindowController::signUpChanged() {
  // Only the agreement box decides here, although edits of the sign-up fields arrive too; signUp
  // compares the passwords itself.
  layout_->signUpContinue->setEnabled(layout_->signUpTOSAgree->isChecked());
}

void LoginWindowController::select() {
  // Id 0 is signing in and any other id is signing up. The flag set with it later tells goBack
  // where the sign-in page was reached from.
  if (layout_->selectionRadio->checkedId() == 0) {
    loginDisplayedFromSelect_ = true;
    showView(kSignIn);
  } else {
    loginDisplayedFromSelect_ = false;
    showView(kSignUp);
  }
}

// Serves the Continue buttons of both the sign-in and the single sign-on address page; the current
// page decides which address is asked about and which callback gets the answer.
void LoginWindowController::signOn() {
  const QString typed = layout_->email->text();
  if (!originalEmail_.isEmpty() && !SameAddress(originalEmail_, typed)) {
    displayHaltingLoginMessage(
        T("The email address doesn't match the previously used email. Please try logging in "
          "again."),
        Fill(T("The original email address %@ is different than the new email adderss %@."),
             {originalEmail_, typed}));
    return;
  }
  userEmail_ = typed;
  if (currentShownView_ == kSAMLEmail) {
    askAuthModes(layout_->samlEmail->text(), true);
  } else {
    askAuthModes(typed, false);
  }
}

// Asks for the sign-in modes of an address. With answerToDestination the answer goes to
// switchToDestinationByUserType, otherwise to doSelectedLogin.
void LoginWindowController::askAuthModes(const QString& email, bool answerToDestination) {
  // The window has to be registered before the question, because the host may answer before the
  // call returns.
  LoginControllerSymbiote::Instance(this);
  host_->AskIfEmailIsForSAMLUser(
      email.toStdWString(),
      [answerToDestination](SAML::UseSAMLRequestStatus status, const std::wstring& message) {
        LoginControllerSymbiote* symbiote = LoginControllerSymbiote::Instance();
        if (answerToDestination) {
          symbiote->SAMLUserTypeCallback(status, message);
        } else {
          symbiote->SAMLCallback(status, message);
        }
      });
}

// Takes the modes answer after a password sign-on. Either SAML status leads to the single sign-on
// page, and an unregistered address gets a message with the page unchanged.
void LoginWindowController::doSelectedLogin(SAML::UseSAMLRequestStatus status,
                                            const QString& message) {
  switch (status) {
    case SAML::kSAMLOnly:
    case SAML::kSAMLOrOtherMode:
      // switchToSAML fills this field only when it is empty, so it is cleared to take the address
      // from the sign-in page and not one left from an earlier try.
      layout_->samlEmail->clear();
      switchToSAML();
      return;
    case SAML::kNotRegistered: {
      QMessageBox* box = makeSheet(T("Login error"), message);
      box->setStandardButtons(QMessageBox::Ok);
      openSheet(box);
      return;
    }
    case SAML::kNoSAML:
    // A failed question does not block signing in: it goes on with the password just as for an
    // account without SAML.
    case SAML::kRequestFailed:
      break;
  }
  userEmail_ = layout_->email->text();
  userPassword_ = layout_->pw->text();
  showView(kProgress);
  if (mLoginCallback) {
    mLoginCallback->LoginWithCredentials(userEmail_.toStdWString(),
                                         userPassword_.toStdWString());
  }
}

// An address already typed on the sign-in page is asked about at once; the separate address page
// appears only when there is none.
void LoginWindowController::switchToSAMLEmail() {
  layout_->samlEmail->setText(layout_->email->text());
  if (layout_->samlEmail->text().isEmpty()) {
    showView(kSAMLEmail);
    return;
  }
  askAuthModes(layout_->samlEmail->text(), true);
}

void LoginWindowController::switchToDestinationByUserType(SAML::UseSAMLRequestStatus status) {
  // Any other status, a failed request included, ends in the message below, and the page stays as
  // it is.
  if (status == SAML::kSAMLOnly || status == SAML::kSAMLOrOtherMode) {
    switchToSAML();
    return;
  }
  displayHaltingLoginMessage(T("This email address is not enabled for Corporate Single Sign-On. "),
                             T("Please verify your email address."));
}

// Opens the sign-in page of the identity provider inside the dialog, with the address made part of
// the page's URL by SAMLPageAddress::Build.
void LoginWindowController::switchToSAML() {
  if (layout_->samlEmail->text().isEmpty()) {
    layout_->samlEmail->setText(layout_->email->text());
  }
  showView(kSAMLPage);
  const std::wstring page = host_->GetOption(kOptionLinkSSOLogin).GetStringValue();
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSignIn, L"SAML IDP URL = " << page);
  const QUrl pageUrl(QString::fromStdWString(page));
  if (!SAMLPageAddress::IsAcceptablePage(pageUrl)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSignIn,
                 L"Single sign-on page refused: only https (or http on this computer) may "
                 L"hand over a sign-in");
    return;
  }
  // The web view is made on first use and then reused, so its signal is connected once and a later
  // try only loads a new page.
  if (webView_ == nullptr) {
    webView_ = new SAMLWebView(layout_->samlContainer);
    layout_->samlContainerLayout->addWidget(webView_);
    connect(webView_, &SAMLWebView::pageValuesRead, this,
            &LoginWindowController::samlPageValuesRead);
  }
  webView_->LoadPage(SAMLPageAddress::Build(page, layout_->samlEmail->text().toStdWString()));
}

// Receives what the web view read from a page. Pages without a response, such as the provider's
// own forms, are passed over and the user goes on in the view.
void LoginWindowController::samlPageValuesRead(bool hasResponse, const QString& response,
                                               const QString& email, const QString& statusCode,
                                               const QString& statusMessage) {
  if (!hasResponse) {
    return;
  }
  // A status other than 0 is an error whose message is shown while the page stays open. Text that
  // is empty or not a number converts to 0 and counts as no error.
  if (statusCode.trimmed().toInt() != 0) {
    QMessageBox* box = makeSheet(statusMessage, statusCode);
    box->addButton(T("OK"), QMessageBox::AcceptRole);
    openSheet(box);
    return;
  }
  if (validateReturnedSAMLEmail(email)) {
    if (mLoginCallback) {
      mLoginCallback->LoginUsingSAML(layout_->samlEmail->text().toStdWString(),
                                     response.toStdWString());
    }
    showView(kProgress);
  } else {
    showView(kSignIn);
  }
}

// The returned address must match the one asked for and also the one known at the start; an empty
// one of these skips its check. A mismatch shows its message here, and the caller then returns to
// the sign-in page.
bool LoginWindowController::validateReturnedSAMLEmail(const QString& returnedEmail) {
  const QString requested = layout_->samlEmail->text();
  if (!requested.isEmpty() && !SameAddress(requested, returnedEmail)) {
    displayHaltingLoginMessage(
        T("We were unable to log in to Tarnwick."),
        Fill(T("The requested user ID %@ is different from the returned user ID %@. Please try "
               "logging in again."),
             {requested, returnedEmail}));
    return false;
  }
  if (!originalEmail_.isEmpty() && !SameAddress(originalEmail_, returnedEmail)) {
    displayHaltingLoginMessage(T("The email address returned doesn't match the previously used "
                                 "email. Please try logging in again."),
                               QString());
    return false;
  }
  return true;
}

// Returns to whichever page opened the single sign-on page, either the sign-in or the address
// page.
void LoginWindowController::backFromSAML() { showView(lastShownView_); }

void LoginWindowController::goBack() {
  switch (currentShownView_) {
    case kChoice:
    case kSignUp:
      showView(kChoice);
      break;
    case kSignIn:
      // After a sign-up the validation page precedes the sign-in page, so Back returns to it. If
      // the sign-up page came directly before, as when an existing account was accepted with Yes,
      // Back goes to the choice.
      showView(!loginDisplayedFromSelect_ && lastShownView_ != kSignUp ? kValidationSent
                                                                        : kChoice);
      break;
    case kSAMLPage:
      showView(kSAMLEmail);
      break;
    default:
      showView(kSignIn);
      break;
  }
}

void LoginWindowController::signUp() {
  userEmail_ = layout_->signUpEmail->text();
  userPassword_ = layout_->signUpPw->text();
  // The comparison comes before the progress page, so a mismatch leaves the user on the form with
  // the entries intact.
  if (userPassword_ != layout_->signUpPwConf->text()) {
    QMessageBox* box = makeSheet(T("Sign up error"), T("Entered passwords do not match"));
    box->setStandardButtons(QMessageBox::Ok);
    openSheet(box);
    return;
  }
  // The bridge owns this window and is held weakly; once it is gone there is nobody to send the
  // sign-up, and the page stays.
  const boost::shared_ptr<ISignUpInterface> bridge = mSignUpCallback.lock();
  if (!bridge) {
    return;
  }
  showView(kProgress);
  bridge->SignUp(layout_->fullName->text().toStdWString(), userEmail_.toStdWString(),
                 userPassword_.toStdWString());
}

void LoginWindowController::signUpSuccess() { showView(kValidationSent); }

// The form is shown again first, so the box opens above it and not above the progress page. For an
// account that already exists the box asks whether to sign in instead.
void LoginWindowController::signUpFailed(const QString& message, long long code) {
  showView(kSignUp);
  QMessageBox* box = makeSheet(T("Sign up error"), message);
  if (code == kAccountExistsCode) {
    QPushButton* yes = box->addButton(T("Yes"), QMessageBox::YesRole);
    box->addButton(T("No"), QMessageBox::NoRole);
    box->setDefaultButton(yes);
  } else {
    box->setStandardButtons(QMessageBox::Ok);
  }
  connect(box, &QMessageBox::finished, this, [this, box, code] {
    try {
      // Yes is the default button in this case, so comparing with it detects a Yes without keeping
      // another pointer. The sign-up address is then carried over to the sign-in page.
      if (code == kAccountExistsCode && box->clickedButton() == box->defaultButton()) {
        layout_->email->setText(layout_->signUpEmail->text());
        showView(kSignIn);
      }
    } catch (const std::exception& e) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSignIn,
                   L"Exception in the sign-up message handler: " << e.what());
    }
  });
  openSheet(box);
}

// Only hides the window: reject does not run, so the bridge sends the closing notice itself and
// disposes of the window later.
void LoginWindowController::loginSuccess() { hide(); }

void LoginWindowController::loginFailed(unsigned, const QString& message, long long code) {
  // An account that still waits for validation is no error for the user: the page names the
  // address and offers to resend the link.
  if (code == kAccountNotValidatedCode) {
    showView(kValidationSent);
    return;
  }
  showView(kSignIn);
  QMessageBox* box = makeSheet(T("Login error"), message);
  box->setStandardButtons(QMessageBox::Ok);
  openSheet(box);
}

void LoginWindowController::tosClicked() { openOptionLink(kOptionLinkTermsOfService); }

void LoginWindowController::resendLinkClick() { openOptionLink(kOptionLinkResendAccountLink); }

void LoginWindowController::openOptionLink(int optionType) {
  const QUrl link(QString::fromStdWString(
      host_->GetOption(static_cast<OptionType>(optionType)).GetStringValue()));
  // An empty option gives an invalid URL, and a text without a scheme is a relative one; in both
  // cases no browser is opened.
  if (link.isValid() && !link.scheme().isEmpty()) {
    host_->DisplayURLInBrowser(link.toString().toStdWString());
  }
}

// Signs in with the address and password kept from the last attempt or sign-up, without asking for
// the sign-in modes again.
void LoginWindowController::activateSignOn() {
  showView(kProgress);
  if (mLoginCallback) {
    mLoginCallback->LoginWithCredentials(userEmail_.toStdWString(),
                                         userPassword_.toStdWString());
  }
}

void LoginWindowController::reject() {
  // The callback may release the bridge, which then disposes of this window later.
  if (const boost::shared_ptr<ILoginUXCallbackInterface> callback = mLoginCallback) {
    callback->Closing();
  }
  QDialog::reject();
}

// The box does not block: this returns while it is open, so callers have to return themselves to
// stop the sign-in.
void LoginWindowController::displayHaltingLoginMessage(const QString& message,
                                                       const QString& info) {
  QMessageBox* box = makeSheet(message, info);
  box->addButton(T("OK"), QMessageBox::AcceptRole);
  openSheet(box);
}

// Builds a warning box without buttons; callers add them and then call openSheet. The box deletes
// itself when closed, so no pointer to it may be kept beyond that.
QMessageBox* LoginWindowController::makeSheet(const QString& message, const QString& info) {
  QMessageBox* box = new QMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->setIcon(QMessageBox::Warning);
  box->setText(message);
  box->setInformativeText(info);
  return box;
}

void LoginWindowController::openSheet(QMessageBox* box) {
  // Qt lays the box out anew when its texts or buttons change: the widening spacer goes last.
  if (QGridLayout* grid = qobject_cast<QGridLayout*>(box->layout())) {
    // The spacer takes a new row below the others and spans all columns, so its 500 pixels set the
    // least width of the whole box.
    grid->addItem(new QSpacerItem(kMessageWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  box->open();
}

}  // namespace ZEV
