#pragma once

#include <QString>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDialog;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace ZEV {

class CommandCapableTextField;

// The widgets of the login window "LoginWindow": seven views in a stack (0 choice, 1 sign-in,
// 2 sign-up, 3 validation e-mail sent, 4 progress, 5 single-sign-on page, 6 single-sign-on
// e-mail), laid out once on the dialog. It owns nothing beyond what Qt's parent chain owns and
// connects nothing: the controller wires the controls to its actions.
class LoginWindowLayout {
 public:
  explicit LoginWindowLayout(QDialog* window);

  QFrame* border = nullptr;
  QStackedWidget* tabView = nullptr;
  // View 0.
  QButtonGroup* selectionRadio = nullptr;  // id 0 signs in, id 1 signs up
  QPushButton* selectContinue = nullptr;
  // View 1.
  CommandCapableTextField* email = nullptr;
  CommandCapableTextField* pw = nullptr;
  QPushButton* loginBack = nullptr;
  QPushButton* signOnButton = nullptr;
  QPushButton* corpSingleSignon = nullptr;
  // View 2.
  CommandCapableTextField* fullName = nullptr;
  CommandCapableTextField* signUpEmail = nullptr;
  CommandCapableTextField* signUpPw = nullptr;
  CommandCapableTextField* signUpPwConf = nullptr;
  QCheckBox* signUpTOSAgree = nullptr;
  QPushButton* signUpTOS = nullptr;
  QPushButton* signUpContinue = nullptr;
  QPushButton* signUpBack = nullptr;
  // View 3.
  QLabel* validationSentTo = nullptr;
  QLabel* resendTextField = nullptr;
  QPushButton* resendLink = nullptr;
  QPushButton* validationSignOn = nullptr;
  QPushButton* validationBack = nullptr;
  // View 4.
  QProgressBar* progress = nullptr;
  // View 5: the web view goes into samlContainer's layout when a page is first loaded.
  QWidget* samlContainer = nullptr;
  QVBoxLayout* samlContainerLayout = nullptr;
  QPushButton* samlBack = nullptr;
  // View 6.
  CommandCapableTextField* samlEmail = nullptr;
  QPushButton* samlContinue = nullptr;
  QPushButton* samlEmailBack = nullptr;

  // The button that Return presses in a view (its forward step); null in the views without one.
  QPushButton* PrimaryButton(int view) const;

  // A text of the window through the translation table, with the English text as key.
  static QString Localized(const char* english);
  // Makes a flat button look like a link: blue, underlined, in the given point size.
  static void StyleAsLink(QAbstractButton* button, const QString& title, int pointSize);

 private:
  QWidget* ChoiceView();
  QWidget* SignInView();
  QWidget* SignUpView();
  QWidget* ValidationView();
  QWidget* ProgressView();
  QWidget* SingleSignOnPageView();
  QWidget* SingleSignOnEmailView();
};

}  // namespace ZEV
