/*
 * Builds the widget tree of the sign-in dialog once, in the constructor, and hands the controls
 * out through public pointers. The constructor puts a decorative frame and a page stack into one
 * grid cell, then calls one builder per page; each builder returns a page without a parent, which
 * the stack adopts, and sets the pointers of its controls on the way. The stack numbers pages in
 * the order they are added, so that order defines the view numbers that PrimaryButton relies on.
 * The widgets die with the dialog, and the pointers must not be used after it.
 */
#include "windows/login/LoginWindowLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "windows/login/CommandCapableTextField.h"

namespace ZEV {
namespace {

// Sizes the heading relative to the label's default font, so a 9 point default gives 13 points.
// The label has no parent until the layout it is added to hands it to the page.
QLabel* Heading(const QString& text) {
  QLabel* label = new QLabel(text);
  QFont font = label->font();
  font.setPointSize(font.pointSize() + 4);
  font.setBold(true);
  label->setFont(font);
  return label;
}

QLabel* Wrapped(const QString& text) {
  QLabel* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

// The object name lets the field be found by name, through findChild or a style sheet selector.
// With secret set, the typed characters are masked.
CommandCapableTextField* Field(const char* name, bool secret = false) {
  CommandCapableTextField* field = new CommandCapableTextField;
  field->setObjectName(QString::fromLatin1(name));
  if (secret) {
    field->setEchoMode(QLineEdit::Password);
  }
  return field;
}

QPushButton* Button(const QString& title, const char* name) {
  QPushButton* button = new QPushButton(title);
  button->setObjectName(QString::fromLatin1(name));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Return could then press
  // whichever one Qt picks. With this off, Return goes only to a button explicitly made the
  // default.
  button->setAutoDefault(false);
  return button;
}

// The stretch between the two takes up the spare width, so left stays at the left edge and right
// at the right edge. Either may be null, and the other still keeps its side.
QHBoxLayout* ButtonRow(QPushButton* left, QPushButton* right) {
  QHBoxLayout* row = new QHBoxLayout;
  if (left != nullptr) {
    row->addWidget(left);
  }
  row->addStretch(1);
  if (right != nullptr) {
    row->addWidget(right);
  }
  return row;
}

}  // namespace

// Looks the text up in the context "LoginWindow". Without a matching translation Qt returns the
// English key itself, so the result is still readable.
QString LoginWindowLayout::Localized(const char* english) {
  return QCoreApplication::translate("LoginWindow", english);
}

void LoginWindowLayout::StyleAsLink(QAbstractButton* button, const QString& title, int pointSize) {
  button->setText(title);
  QFont font = button->font();
  font.setUnderline(true);
  // Zero or less keeps the size the button's font already has; only the underline is added then.
  if (pointSize > 0) {
    font.setPointSize(pointSize);
  }
  button->setFont(font);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral("QPushButton { color: #0000EE; border: none; "
                                       "background: transparent; padding: 0px; }"));
}

LoginWindowLayout::LoginWindowLayout(QDialog* window) {
  window->setObjectName(QStringLiteral("LoginWindow"));
  window->setWindowTitle(Localized("Tarnwick Sign In"));
  // The border is drawn behind the views in the same cell, so that its transparency does not
  // reach them.
  QGridLayout* outer = new QGridLayout(window);
  border = new QFrame(window);
  border->setObjectName(QStringLiteral("border"));
  border->setFrameShape(QFrame::StyledPanel);
  // A graphics effect applies to a widget and all its children. The stack is therefore a sibling
  // of the frame and not its child. The frame takes ownership of the effect.
  border->setGraphicsEffect(new QGraphicsOpacityEffect(border));
  tabView = new QStackedWidget(window);
  tabView->setObjectName(QStringLiteral("tabView"));
  tabView->setContentsMargins(10, 10, 10, 10);
  outer->addWidget(border, 0, 0);
  outer->addWidget(tabView, 0, 0);
  border->lower();
  // Keep these seven calls in this order: the first page added gets index 0, the last one 6. A
  // page inserted in between would shift the later ones and break each use of a fixed view number.
  tabView->addWidget(ChoiceView());
  tabView->addWidget(SignInView());
  tabView->addWidget(SignUpView());
  tabView->addWidget(ValidationView());
  tabView->addWidget(ProgressView());
  tabView->addWidget(SingleSignOnPageView());
  tabView->addWidget(SingleSignOnEmailView());
  window->resize(460, 380);
}

QWidget* LoginWindowLayout::ChoiceView() {
  QWidget* view = new QWidget;
  QVBoxLayout* layout = new QVBoxLayout(view);
  layout->addWidget(Heading(Localized("Welcome to Tarnwick")));
  layout->addWidget(Wrapped(Localized("Tarnwick keeps the files in your Tarnwick folder in step "
                                      "with the Tarnwick cloud on every computer you use.")));
  // The group is no widget and takes no part in the layout; as a child of the page it is deleted
  // with it. It is exclusive by default, so checking one radio button unchecks the other.
  selectionRadio = new QButtonGroup(view);
  selectionRadio->setObjectName(QStringLiteral("selectionRadio"));
  QRadioButton* signIn = new QRadioButton(Localized("I already have a Tarnwick account"));
  QRadioButton* signUp = new QRadioButton(Localized("I'm new to Tarnwick: create an account"));
  // One choice is set from the start, so the group's checked id is 0 before the user clicks
  // anything, and not -1.
  signIn->setChecked(true);
  selectionRadio->addButton(signIn, 0);
  selectionRadio->addButton(signUp, 1);
  layout->addSpacing(8);
  layout->addWidget(signIn);
  layout->addWidget(signUp);
  layout->addStretch(1);
  selectContinue = Button(Localized("Continue"), "selectContinue");
  // The first page added to a stack is the current one, so this button is the default that matches
  // the page shown at the start.
  selectContinue->setDefault(true);
  layout->addLayout(ButtonRow(nullptr, selectContinue));
  return view;
}

QWidget* LoginWindowLayout::SignInView() {
  QWidget* view = new QWidget;
  QVBoxLayout* layout = new QVBoxLayout(view);
  layout->addWidget(Heading(Localized("Sign in to Tarnwick")));
  QFormLayout* form = new QFormLayout;
  email = Field("email");
  pw = Field("pw", true);
  form->addRow(Localized("Email:"), email);
  form->addRow(Localized("Password:"), pw);
  layout->addLayout(form);
  // The title stays empty here because StyleAsLink sets the text; its size argument 0 keeps the
  // normal font size.
  corpSingleSignon = Button(QString(), "corpSingleSignon");
  StyleAsLink(corpSingleSignon, Localized("Sign in with Corporate Single Sign-On"), 0);
  layout->addWidget(corpSingleSignon, 0, Qt::AlignLeft);
  layout->addStretch(1);
  loginBack = Button(Localized("Back"), "loginBack");
  signOnButton = Button(Localized("Sign In"), "signOn");
  layout->addLayout(ButtonRow(loginBack, signOnButton));
  return view;
}

QWidget* LoginWindowLayout::SignUpView() {
  QWidget* view = new QWidget;
  QVBoxLayout* layout = new QVBoxLayout(view);
  layout->addWidget(Heading(Localized("Create your Tarnwick account")));
  QFormLayout* form = new QFormLayout;
  fullName = Field("fullName");
  signUpEmail = Field("signUpEmail");
  signUpPw = Field("signUpPw", true);
  signUpPwConf = Field("signUpPwConf", true);
  form->addRow(Localized("Full name:"), fullName);
  form->addRow(Localized("Email:"), signUpEmail);
  form->addRow(Localized("Password:"), signUpPw);
  form->addRow(Localized("Confirm password:"), signUpPwConf);
  layout->addLayout(form);
  QHBoxLayout* terms = new QHBoxLayout;
  // The agreement starts unchecked. The terms are a separate button beside the box, so clicking
  // them does not toggle the agreement.
  signUpTOSAgree = new QCheckBox(Localized("I agree to the"));
  signUpTOSAgree->setObjectName(QStringLiteral("signUpTOSAgree"));
  signUpTOS = Button(Localized("Terms of Service"), "signUpTOS");
  terms->addWidget(signUpTOSAgree);
  terms->addWidget(signUpTOS);
  terms->addStretch(1);
  layout->addLayout(terms);
  layout->addStretch(1);
  signUpBack = Button(Localized("Back"), "signUpBack");
  signUpContinue = Button(Localized("Sign Up"), "signUpContinue");
  layout->addLayout(ButtonRow(signUpBack, signUpContinue));
  return view;
}

QWidget* LoginWindowLayout::ValidationView() {
  QWidget* view = new QWidget;
  QVBoxLayout* layout = new QVBoxLayout(view);
  layout->addWidget(Heading(Localized("Check your email")));
  // The label is created with the placeholder %@ still in its text, to be replaced by the address
  // before the user reads it. QString::arg would not fill it, since that handles only numbered
  // places such as %1.
  validationSentTo = Wrapped(Localized("We sent a validation email to %@. Follow the link in it "
                                       "to activate your account, then sign in."));
  validationSentTo->setObjectName(QStringLiteral("validationSentTo"));
  layout->addWidget(validationSentTo);
  QHBoxLayout* resend = new QHBoxLayout;
  resendTextField = new QLabel(Localized("Didn't get the email?"));
  resendTextField->setObjectName(QStringLiteral("resendTextField"));
  resendLink = Button(Localized("Send it again"), "resendLink");
  resend->addWidget(resendTextField);
  resend->addWidget(resendLink);
  resend->addStretch(1);
  layout->addLayout(resend);
  layout->addStretch(1);
  validationBack = Button(Localized("Back"), "validationBack");
  validationSignOn = Button(Localized("Sign In"), "activateSignOn");
  layout->addLayout(ButtonRow(validationBack, validationSignOn));
  return view;
}

QWidget* LoginWindowLayout::ProgressView() {
  QWidget* view = new QWidget;
  QVBoxLayout* layout = new QVBoxLayout(view);
  layout->addStretch(1);
  layout->addWidget(new QLabel(Localized("Connecting to Tarnwick...")), 0, Qt::AlignHCenter);
  progress = new QProgressBar;
  progress->setObjectName(QStringLiteral("progress"));
  // Equal minimum and maximum of 0 turn the bar into a busy indicator, which moves without a known
  // amount of work.
  progress->setRange(0, 0);
  progress->setTextVisible(false);
  layout->addWidget(progress);
  layout->addStretch(1);
  return view;
}

QWidget* LoginWindowLayout::SingleSignOnPageView() {
  QWidget* view = new QWidget;
  QVBoxLayout* layout = new QVBoxLayout(view);
  // Starts as an empty area. Its stretch factor of 1 gives it the height left over by the button
  // row, and the zero margins let its content reach the edges.
  samlContainer = new QWidget;
  samlContainer->setObjectName(QStringLiteral("samlContainer"));
  samlContainerLayout = new QVBoxLayout(samlContainer);
  samlContainerLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(samlContainer, 1);
  samlBack = Button(Localized("Back"), "backFromSAML");
  layout->addLayout(ButtonRow(samlBack, nullptr));
  return view;
}

QWidget* LoginWindowLayout::SingleSignOnEmailView() {
  QWidget* view = new QWidget;
  QVBoxLayout* layout = new QVBoxLayout(view);
  layout->addWidget(Heading(Localized("Corporate Single Sign-On")));
  layout->addWidget(Wrapped(Localized("Enter your company email address.")));
  QFormLayout* form = new QFormLayout;
  samlEmail = Field("samlEmail");
  form->addRow(Localized("Email:"), samlEmail);
  layout->addLayout(form);
  layout->addStretch(1);
  samlEmailBack = Button(Localized("Back"), "samlEmailBack");
  samlContinue = Button(Localized("Continue"), "samlContinue");
  layout->addLayout(ButtonRow(samlEmailBack, samlContinue));
  return view;
}

// Uses the stack's indexes: 2, for example, gives the sign-up button. Views 4 and 5 and any number
// out of range give null, so callers must test the result.
QPushButton* LoginWindowLayout::PrimaryButton(int view) const {
  switch (view) {
    case 0:
      return selectContinue;
    case 1:
      return signOnButton;
    case 2:
      return signUpContinue;
    case 3:
      return validationSignOn;
    case 6:
      return samlContinue;
    default:
      return nullptr;
  }
}

}  // namespace ZEV
