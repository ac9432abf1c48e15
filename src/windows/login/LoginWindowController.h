#pragma once

#include <QDialog>
#include <QRect>
#include <QString>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <memory>

#include "session/SAML.h"
#include "windows/login/LoginWindowLayout.h"

class QMessageBox;

namespace ZEV {

class CommandCapableTextField;
class ILoginUXCallbackInterface;
class ILoginWindowHost;
class ISignUpInterface;
class SAMLWebView;

// The login window: the user signs in with e-mail and password, signs in through the
// company's single-sign-on page in an embedded web view, or creates an account. It answers the
// login flow through the callback its bridge gives it and signs up through the bridge.
//
// Views (index of tabView): 0 choice, 1 sign-in, 2 sign-up, 3 validation e-mail sent,
// 4 progress, 5 single-sign-on page, 6 single-sign-on e-mail. Views change only through
// showView. Every message is a window-modal message box on the window.
//
// Thread contract: main thread only.
class LoginWindowController : public QDialog {
  Q_OBJECT

 public:
  enum View { kChoice = 0, kSignIn, kSignUp, kValidationSent, kProgress, kSAMLPage, kSAMLEmail };

  explicit LoginWindowController(boost::shared_ptr<ILoginWindowHost> host,
                                 QWidget* parent = nullptr);
  ~LoginWindowController() override;

  // What the bridge sets and calls.
  void setLoginCallback(boost::shared_ptr<ILoginUXCallbackInterface> callback);
  void setSignUpCallback(boost::weak_ptr<ISignUpInterface> callback);
  void setUserEmail(const QString& email) { userEmail_ = email; }
  void setUserPassword(const QString& password) { userPassword_ = password; }
  void run();
  void setAccountVerified(bool verified);
  void loginSuccess();
  void loginFailed(unsigned status, const QString& message, long long code);
  void signUpSuccess();
  void signUpFailed(const QString& message, long long code);

  // The window's actions.
  void select();
  void signOn();
  void switchToSAMLEmail();
  void backFromSAML();
  void goBack();
  void signUp();
  void signUpChanged();
  void tosClicked();
  void resendLinkClick();
  void activateSignOn();

  // The answers of the sign-in modes question and of the single-sign-on page.
  void doSelectedLogin(SAML::UseSAMLRequestStatus status, const QString& message);
  void switchToDestinationByUserType(SAML::UseSAMLRequestStatus status);
  void switchToSAML();
  bool validateReturnedSAMLEmail(const QString& returnedEmail);
  void samlPageValuesRead(bool hasResponse, const QString& response, const QString& email,
                          const QString& statusCode, const QString& statusMessage);

  void showView(int view);
  int currentShownView() const { return currentShownView_; }
  int lastShownView() const { return lastShownView_; }
  bool isReasonableEmail() const { return isReasonableEmail_; }
  bool loginDisplayedFromSelect() const { return loginDisplayedFromSelect_; }
  QString userEmail() const { return userEmail_; }
  QString originalEmail() const { return originalEmail_; }
  QRect originalFrame() const { return originalFrame_; }
  const LoginWindowLayout& views() const { return *layout_; }
  // Empty until the single-sign-on page is first loaded.
  SAMLWebView* webView() const { return webView_; }

  // The e-mail plausibility test alone: one "@", and after it two or more dot-separated pieces,
  // none empty.
  static bool IsPlausibleEmail(const QString& text);

 protected:
  // The user closing the window (close box, Escape) tells the login flow.
  void reject() override;

 private:
  void emailTextDidChange(CommandCapableTextField* field);
  void askAuthModes(const QString& email, bool answerToDestination);
  void displayHaltingLoginMessage(const QString& message, const QString& info);
  // A window-modal message box on the window, deleted when it closes; not yet shown.
  QMessageBox* makeSheet(const QString& message, const QString& info);
  void openSheet(QMessageBox* box);
  void openOptionLink(int optionType);
  void placeForSAMLPage();

  boost::shared_ptr<ILoginWindowHost> host_;
  std::unique_ptr<LoginWindowLayout> layout_;
  SAMLWebView* webView_ = nullptr;
  QString validationFormat_;
  QRect originalFrame_;
  int lastShownView_ = 0;
  int currentShownView_ = 0;
  QString userEmail_;
  QString userPassword_;
  QString originalEmail_;
  boost::shared_ptr<ILoginUXCallbackInterface> mLoginCallback;
  boost::weak_ptr<ISignUpInterface> mSignUpCallback;
  bool loginDisplayedFromSelect_ = false;
  bool isReasonableEmail_ = true;
};

}  // namespace ZEV
