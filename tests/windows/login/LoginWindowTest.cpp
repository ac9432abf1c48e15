// ctest-label: component
// The login window offscreen against the in-process reference server: opening, the e-mail
// test, signing in, the sign-in modes answers, results, sign-up and going back, with a login
// callback that records what the window hands the login flow.

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>

#include "LoginWindowTestSupport.h"
#include "support/LogLines.h"
#include "windows/login/CommandCapableTextField.h"

namespace {

using ZEV::LoginWindowController;
using ZEVTest::ButtonTitles;
using ZEVTest::OpenMessage;
using ZEVTest::WaitUntil;

// Replaces the field's text as the user does: erases it, then types.
void Type(ZEV::CommandCapableTextField* field, const QString& text) {
  // The "x" makes sure Backspace has something to delete. When the new text is empty no key
  // follows, and that deletion is the one edit by keyboard the field gets; setText alone does not
  // emit textEdited.
  field->setText(QStringLiteral("x"));
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, text);
}

std::string Text(const QString& text) { return text.toStdString(); }

// The tests share the fixture's recorders: callback_->events holds what was handed to the login
// flow, host_->asked the sign-in modes questions, and host_->answersDelivered counts their
// answers. They keep growing while a test opens one window after another, so loops clear them or
// compare with an earlier value.
class LoginWindowTest : public ZEVTest::LoginWindowFixture {
 protected:
  // Waits for the sign-in modes answer of the question just asked.
  void WaitForAnswer(int before) {
    // The count must be taken before the click that asks, or a quick answer could be missed and
    // the wait would not end. Passing 0 is right just for the first question of a test.
    WaitUntil([&] { return host_->answersDelivered > before; });
  }
};

TEST_F(LoginWindowTest, OpeningShowsTheViewForTheStoredAccount) {
  struct Row {
    const wchar_t* storedEmail;
    bool verified;
    bool autoUpdate;
    int view;
    bool emailEnabled;
    bool backHidden;
  };
  // A stored address or the auto-update setting opens view 1; with neither it is view 0. The
  // address is locked and Back hidden only when an address is both stored and verified: the third
  // row has the verified flag but no address, so the field stays editable.
  const Row rows[] = {
      {L"ada@example.com", true, false, 1, false, true},
      {L"ada@example.com", false, false, 1, true, false},
      {L"", true, false, 0, true, false},
      {L"", false, true, 1, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ZEV::WideToUTF8(row.storedEmail) + (row.verified ? " verified" : "") +
                 (row.autoUpdate ? " AutoUpdate" : ""));
    const auto preferences = ZEV::IPreferences::Instance();
    preferences->SetSetting(ZEV::kAccountVerified, row.verified);
    if (row.autoUpdate) {
      preferences->SetSetting(ZEV::kAutoupdate, true);
    } else {
      // Deleted rather than set to false, so these rows run with no stored value at all, whatever
      // was left by an earlier row.
      preferences->DeleteSetting(ZEV::kAutoupdate);
    }
    LoginWindowController& window = Open(row.storedEmail, L"secret");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(row.view, window.views().tabView->currentIndex());
    EXPECT_EQ(row.view, window.currentShownView());
    EXPECT_EQ(QString::fromStdWString(row.storedEmail), window.views().email->text());
    EXPECT_EQ(QStringLiteral("secret"), window.views().pw->text());
    EXPECT_EQ(row.emailEnabled, window.views().email->isEnabled());
    EXPECT_EQ(row.backHidden, window.views().loginBack->isHidden());
    EXPECT_FALSE(window.views().signUpContinue->isEnabled());
    EXPECT_EQ(QStringLiteral("LoginWindow"), window.objectName());
  }
  // The last row leaves the setting on, and it would outlast this test.
  ZEV::IPreferences::Instance()->DeleteSetting(ZEV::kAutoupdate);
}

TEST_F(LoginWindowTest, EmailTestJudgesTheTypedAddressInTheAddressViews) {
  struct Row {
    const char* text;
    bool reasonable;
  };
  // Refused in turn: nothing typed, no "@", two of them, a domain without a dot, one that starts
  // with a dot, one with two dots together and one that ends in a dot. A short domain and an "&"
  // before the "@" are accepted.
  const Row rows[] = {
      {"", false},           {"ada.example.com", false}, {"a@b@c.com", false},
      {"ada@example", false}, {"ada@.example.com", false}, {"ada@example..com", false},
      {"ada@example.com.", false}, {"a@b.co", true},      {"x&y@b.co.uk", true},
  };
  LoginWindowController& window = Open(L"");
  for (const int view : {1, 6}) {
    window.showView(view);
    // Views 1 and 6 have separate address fields and confirm buttons. The window has a single
    // verdict, which must follow the field of the view being shown.
    ZEV::CommandCapableTextField* field = view == 1 ? window.views().email : window.views().samlEmail;
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string("view ") + std::to_string(view) + " \"" + row.text + "\"");
      Type(field, QString::fromUtf8(row.text));
      EXPECT_EQ(row.reasonable, window.isReasonableEmail());
      QPushButton* confirm = view == 1 ? window.views().signOnButton : window.views().samlContinue;
      EXPECT_EQ(row.reasonable, confirm->isEnabled());
    }
  }
  // In the other views the address does not count, so even text without an "@" passes. It stays in
  // the field, and the check after the loop needs it there.
  for (const int view : {0, 2, 3, 4, 5}) {
    SCOPED_TRACE("view " + std::to_string(view));
    window.showView(view);
    Type(window.views().email, QStringLiteral("no address"));
    EXPECT_TRUE(window.isReasonableEmail());
  }
  // Entering the sign-in view judges what the field holds.
  window.showView(1);
  EXPECT_FALSE(window.isReasonableEmail());
}

TEST_F(LoginWindowTest, PasteReplacesTheWholeValueAndReportsIt) {
  LoginWindowController& window = Open(L"");
  window.showView(1);
  ZEV::CommandCapableTextField* field = window.views().email;
  Type(field, QStringLiteral("stale@"));
  EXPECT_FALSE(window.isReasonableEmail());
  QGuiApplication::clipboard()->setText(QStringLiteral("ada@example.com"));
  field->setCursorPosition(3);
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(QStringLiteral("ada@example.com"), field->text());
  // The verdict was false for "stale@", so it turns true only if the paste is reported as an edit.
  EXPECT_TRUE(window.isReasonableEmail());
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(field->text(), field->selectedText());
}

TEST_F(LoginWindowTest, AnotherAddressThanTheAccountsIsRefusedBeforeAnyRequest) {
  // Opening with a stored address is what gives the typed one something to be compared with.
  LoginWindowController& window = Open(L"ada@example.com", L"correct horse");
  Type(window.views().email, QStringLiteral("eve@example.com"));
  window.views().signOnButton->click();
  QMessageBox* box = OpenMessage(&window);
  ASSERT_NE(nullptr, box);
  EXPECT_EQ("The email address doesn't match the previously used email. Please try logging in "
            "again.",
            Text(box->text()));
  EXPECT_EQ("The original email address ada@example.com is different than the new email adderss "
            "eve@example.com.",
            Text(box->informativeText()));
  EXPECT_EQ(std::vector<std::string>{"OK"}, ButtonTitles(box));
  EXPECT_EQ(Qt::WindowModal, box->windowModality());
  EXPECT_GE(box->width(), 500);
  // The refusal comes before the sign-in modes question, so nothing has been asked and the view
  // has not changed.
  EXPECT_TRUE(host_->asked.empty());
  EXPECT_EQ(1, window.currentShownView());
  box->buttons().front()->click();
  // The message may take a moment to go away. Without the wait, the later check that no message is
  // open could find this one.
  WaitUntil([&] { return OpenMessage(&window) == nullptr; });

  // The same account in other letters signs in with the password, which is not logged.
  const ZEVTest::LogLines log;
  Type(window.views().email, QStringLiteral("ADA@Example.com"));
  window.views().signOnButton->click();
  // Zero still fits although this is the second click, because the refused one asked nothing.
  WaitForAnswer(0);
  EXPECT_EQ(nullptr, OpenMessage(&window));
  ASSERT_EQ(1u, callback_->events.size());
  // The comparison ignores case, but the login flow gets the address as typed, not as stored.
  EXPECT_EQ(L"password ADA@Example.com correct horse", callback_->events[0]);
  EXPECT_EQ(4, window.currentShownView());
  EXPECT_EQ(1u, RequestsTo("/users/auth-modes"));
  // Shows that log lines were captured at all; with an empty log the password check below would
  // pass without proving anything.
  EXPECT_FALSE(log.Lines().empty());
  EXPECT_TRUE(log.Containing("correct horse").empty());
}

TEST_F(LoginWindowTest, SignInModesAnswersLeadToPasswordOrMessage) {
  struct Row {
    const char* email;
    int faultStatus;  // 0: none
    const wchar_t* event;
    const char* message;
  };
  // A failed question does not block signing in: with status 502 the window goes on with the
  // password, just as for an account without single sign-on. Only the answer for an unknown
  // address stops it with a message.
  const Row rows[] = {
      {"ada@example.com", 0, L"password ada@example.com pw", nullptr},  // no single sign-on
      {"ada@example.com", 502, L"password ada@example.com pw", nullptr},  // question failed
      {"nobody@example.com", 0, nullptr, "This e-mail address is not registered."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.email) + " fault " + std::to_string(row.faultStatus));
    callback_->events.clear();
    if (row.faultStatus != 0) {
      server_->Faults().Add(
          ZEVRef::FaultInjector::Rule::Status("/users/auth-modes", row.faultStatus, 1));
    }
    LoginWindowController& window = Open(L"");
    window.showView(1);
    Type(window.views().email, QString::fromUtf8(row.email));
    Type(window.views().pw, QStringLiteral("pw"));
    // Answers add up over the rows, so each row waits for one more than it started with.
    const int before = host_->answersDelivered;
    window.views().signOnButton->click();
    WaitForAnswer(before);
    if (row.event != nullptr) {
      ASSERT_EQ(1u, callback_->events.size());
      EXPECT_EQ(row.event, callback_->events[0]);
      EXPECT_EQ(4, window.currentShownView());
      EXPECT_EQ(nullptr, OpenMessage(&window));
    } else {
      EXPECT_TRUE(callback_->events.empty());
      // After a refusal the user is back in the sign-in view and can correct the address, and the
      // login flow has heard nothing.
      EXPECT_EQ(1, window.currentShownView());
      QMessageBox* box = OpenMessage(&window);
      ASSERT_NE(nullptr, box);
      EXPECT_EQ("Login error", Text(box->text()));
      EXPECT_EQ(row.message, Text(box->informativeText()));
      EXPECT_EQ(1u, box->buttons().size());
    }
  }
}

// Return goes forward as the view's main button does: at the first sign-in from the choice to
// the sign-in view and, in the password field, to signing in; so also when signing in again.
TEST_F(LoginWindowTest, ReturnPressesTheShownViewsForwardButton) {
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again ? "signing in again" : "first sign-in");
    callback_->events.clear();
    // A stored address opens the sign-in view with the address filled in, so the second round
    // skips the choice and types just the password.
    LoginWindowController& window = Open(again ? L"ada@example.com" : L"");
    if (!again) {
      ASSERT_EQ(0, window.currentShownView());
      // The key goes to the checked radio button, not to the Continue button, so the view itself
      // has to pass Return on.
      QTest::keyClick(window.views().selectionRadio->checkedButton(), Qt::Key_Return);
      ASSERT_EQ(1, window.currentShownView());
      Type(window.views().email, QStringLiteral("ada@example.com"));
    }
    Type(window.views().pw, QStringLiteral("pw"));
    const int before = host_->answersDelivered;
    const size_t asked = host_->asked.size();
    QTest::keyClick(window.views().pw, Qt::Key_Return);
    // The question is recorded while the key is handled, so no wait is needed here. Stopping at
    // this point also keeps the test from waiting for an answer to a question that was never
    // asked.
    ASSERT_EQ(asked + 1, host_->asked.size()) << "Return in the password field did not sign in";
    WaitForAnswer(before);
    EXPECT_EQ(std::vector<std::wstring>{L"password ada@example.com pw"}, callback_->events);
    EXPECT_EQ(4, window.currentShownView());
  }
}

TEST_F(LoginWindowTest, SingleSignOnWithoutAddressAsksForItAndRefusesAPasswordAccount) {
  LoginWindowController& window = Open(L"");
  window.showView(1);
  // The address field is empty, so there is nothing to ask the server about yet and view 6 asks
  // for the address first.
  window.views().corpSingleSignon->click();
  EXPECT_EQ(6, window.currentShownView());
  EXPECT_TRUE(host_->asked.empty());

  Type(window.views().samlEmail, QStringLiteral("ada@example.com"));
  window.views().samlContinue->click();
  WaitForAnswer(0);
  QMessageBox* box = OpenMessage(&window);
  ASSERT_NE(nullptr, box);
  EXPECT_EQ("This email address is not enabled for Corporate Single Sign-On. ", Text(box->text()));
  EXPECT_EQ("Please verify your email address.", Text(box->informativeText()));
  EXPECT_EQ(std::vector<std::string>{"OK"}, ButtonTitles(box));
  // The user stays in view 6 to correct the address; the window does not fall back to signing in
  // with a password.
  EXPECT_EQ(6, window.currentShownView());
  EXPECT_TRUE(callback_->events.empty());
}

TEST_F(LoginWindowTest, ValuesOfTheSingleSignOnPage) {
  struct Row {
    const wchar_t* account;  // the address the window was opened with
    const char* samlEmail;
    bool hasResponse;
    const char* returned;
    const char* code;
    int view;
    const wchar_t* event;
    const char* message;
    const char* info;
  };
  const Row rows[] = {
      {L"", "sam@example.com", false, "", "", 5, nullptr, nullptr, nullptr},
      {L"", "sam@example.com", true, "SAM@Example.com", "0", 4, L"saml sam@example.com A",
       nullptr, nullptr},
      {L"", "sam@example.com", true, "sam@example.com", "16342", 5, nullptr, "Refused", "16342"},
      {L"", "sam@example.com", true, "eve@example.com", "0", 1, nullptr,
       "We were unable to log in to Tarnwick.",
       "The requested user ID sam@example.com is different from the returned user ID "
       "eve@example.com. Please try logging in again."},
      {L"sam@example.com", "", true, "eve@example.com", "", 1, nullptr,
       "The email address returned doesn't match the previously used email. Please try logging "
       "in again.",
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.samlEmail) + " returned " + row.returned);
    callback_->events.clear();
    LoginWindowController& window = Open(row.account);
    window.views().samlEmail->setText(QString::fromUtf8(row.samlEmail));
    window.showView(5);
    // The values are passed in directly, as if read from a page, so these cases need neither a web
    // view nor a server page.
    window.samlPageValuesRead(row.hasResponse, QStringLiteral("A"), QString::fromUtf8(row.returned),
                              QString::fromUtf8(row.code), QStringLiteral("Refused"));
    EXPECT_EQ(row.view, window.currentShownView());
    if (row.event != nullptr) {
      EXPECT_EQ(std::vector<std::wstring>{row.event}, callback_->events);
    } else {
      EXPECT_TRUE(callback_->events.empty());
    }
    QMessageBox* box = OpenMessage(&window);
    if (row.message == nullptr) {
      EXPECT_EQ(nullptr, box);
      // Rows without a message end here, since the checks below use the box.
      continue;
    }
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(row.message, Text(box->text()));
    EXPECT_EQ(row.info, Text(box->informativeText()));
    EXPECT_EQ(std::vector<std::string>{"OK"}, ButtonTitles(box));
  }
}

TEST_F(LoginWindowTest, ResultsOfTheLoginFlow) {
  LoginWindowController& window = Open(L"ada@example.com", L"pw");
  window.showView(4);
  // This failure and the next share 2 and 401 and differ in the text and the last number. With 27
  // the window shows view 3, naming the address, and no message; with 80024 it returns to view 1
  // and shows the text.
  bridge_->LoginResult(2, 401, L"Not validated yet", 27);
  EXPECT_EQ(3, window.currentShownView());
  EXPECT_EQ(nullptr, OpenMessage(&window));
  EXPECT_NE(-1, window.views().validationSentTo->text().indexOf(QStringLiteral("ada@example.com")));

  // Goes back to the waiting view, so that the change to view 1 can come only from the second
  // result.
  window.showView(4);
  bridge_->LoginResult(2, 401, L"Wrong e-mail or password", 80024);
  EXPECT_EQ(1, window.currentShownView());
  QMessageBox* box = OpenMessage(&window);
  ASSERT_NE(nullptr, box);
  EXPECT_EQ("Login error", Text(box->text()));
  EXPECT_EQ("Wrong e-mail or password", Text(box->informativeText()));
  box->buttons().front()->click();
  WaitUntil([&] { return OpenMessage(&window) == nullptr; });

  // Success hides the window and is reported twice: as "closing" to the login flow and as a closed
  // window to the host. The single event also shows that neither failure before it was reported as
  // a closing.
  bridge_->LoginResult(0, 201, L"", 0);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(std::vector<std::wstring>{L"closing"}, callback_->events);
  EXPECT_EQ(1, host_->windowClosed);
}

TEST_F(LoginWindowTest, ClosingTheWindowTellsTheLoginFlow) {
  LoginWindowController& window = Open(L"");
  window.close();
  // Closing by hand sends the same "closing" event as a successful sign-in does, and sends it
  // once.
  EXPECT_EQ(std::vector<std::wstring>{L"closing"}, callback_->events);
  EXPECT_FALSE(window.isVisible());
}

TEST_F(LoginWindowTest, SignUp) {
  LoginWindowController& window = Open(L"");
  // Button 1 is the sign-up choice; Continue then leads to view 2 instead of the sign-in view.
  window.views().selectionRadio->button(1)->setChecked(true);
  window.views().selectContinue->click();
  ASSERT_EQ(2, window.currentShownView());
  const ZEV::LoginWindowLayout& v = window.views();
  // Agreeing to the terms is what enables the button. The other fields are still empty when it
  // becomes enabled.
  EXPECT_FALSE(v.signUpContinue->isEnabled());
  v.signUpTOSAgree->setChecked(true);
  EXPECT_TRUE(v.signUpContinue->isEnabled());

  // Passwords that differ send nothing.
  Type(v.fullName, QStringLiteral("Bea"));
  Type(v.signUpEmail, QStringLiteral("bea@example.com"));
  Type(v.signUpPw, QStringLiteral("one secret"));
  // Differs from the first password only in the case of one letter, so a comparison that ignored
  // case would let it through.
  Type(v.signUpPwConf, QStringLiteral("One secret"));
  v.signUpContinue->click();
  QMessageBox* box = OpenMessage(&window);
  ASSERT_NE(nullptr, box);
  EXPECT_EQ("Sign up error", Text(box->text()));
  EXPECT_EQ("Entered passwords do not match", Text(box->informativeText()));
  EXPECT_EQ(2, window.currentShownView());
  box->buttons().front()->click();
  WaitUntil([&] { return OpenMessage(&window) == nullptr; });

  // An existing account (6004): "Yes" goes to sign-in with the address.
  ZEVRef::FaultInjector::Rule exists = ZEVRef::FaultInjector::Rule::Status("/a2/users", 409, 1);
  exists.errorCode = "6004";
  exists.message = "An account with this address exists. Sign in instead?";
  server_->Faults().Add(exists);
  Type(v.signUpPwConf, QStringLiteral("one secret"));
  v.signUpContinue->click();
  // View 4 is shown while the request runs. The answer brings view 2 back, so the form is there
  // again behind the question.
  EXPECT_EQ(4, window.currentShownView());
  WaitUntil([&] { return OpenMessage(&window) != nullptr; });
  box = OpenMessage(&window);
  EXPECT_EQ(2, window.currentShownView());
  EXPECT_EQ("Sign up error", Text(box->text()));
  EXPECT_EQ("An account with this address exists. Sign in instead?", Text(box->informativeText()));
  EXPECT_EQ((std::vector<std::string>{"Yes", "No"}), ButtonTitles(box));
  // The default button is the one Return would press. It is checked for null before it is clicked,
  // as a message box need not have one.
  ASSERT_NE(nullptr, box->defaultButton());
  box->defaultButton()->click();
  WaitUntil([&] { return OpenMessage(&window) == nullptr; });
  EXPECT_EQ(1, window.currentShownView());
  EXPECT_EQ(QStringLiteral("bea@example.com"), v.email->text());

  // A new account: the validation view names the address.
  window.showView(2);
  // Nothing is typed again: the form kept its values while other views were shown, so the same
  // data is sent a second time.
  v.signUpContinue->click();
  WaitUntil([&] { return window.currentShownView() != 4; });
  EXPECT_EQ(3, window.currentShownView());
  EXPECT_NE(-1, v.validationSentTo->text().indexOf(QStringLiteral("bea@example.com")));
  // One request met the existing account and one created the new one. The attempt with differing
  // passwords never reached the server.
  EXPECT_EQ(2u, RequestsTo("/a2/users"));
  EXPECT_TRUE(callback_->events.empty());

  // Signing in with what was just registered.
  v.validationSignOn->click();
  // Both values come from the sign-up form. The event is there as soon as the click returns, with
  // no wait for a sign-in modes answer.
  EXPECT_EQ(std::vector<std::wstring>{L"password bea@example.com one secret"}, callback_->events);
}

TEST_F(LoginWindowTest, GoBackFromEachView) {
  struct Row {
    const char* name;
    std::vector<int> path;  // views shown in order; the last is the current one
    bool fromSignUpChoice;  // view 1 reached without the choice of signing in
    int expected;
  };
  // Back does not simply return to the view shown before: 5 leads to 6 although the path was 1, 5,
  // and 3 leads to 1 although it was 4, 3. For view 1 after choosing sign-up the preceding view
  // matters: coming from 4 it goes to 3, coming from 2 it goes to 0.
  const Row rows[] = {
      {"0", {0}, false, 0},
      {"2", {0, 2}, false, 0},
      {"1 after the choice", {0, 1}, false, 0},
      {"1 not from the choice", {2, 4, 1}, true, 3},
      {"1 not from the choice, after sign-up", {4, 2, 1}, true, 0},
      {"3", {4, 3}, false, 1},
      {"4", {1, 4}, false, 1},
      {"5", {1, 5}, false, 6},
      {"6", {1, 6}, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoginWindowController& window = Open(L"");
    if (row.fromSignUpChoice) {
      // The choice is made before the path is walked, because select() can change the view and the
      // path's last view must be the current one when goBack runs.
      window.views().selectionRadio->button(1)->setChecked(true);
      window.select();
    }
    for (const int view : row.path) {
      window.showView(view);
    }
    window.goBack();
    EXPECT_EQ(row.expected, window.currentShownView());
  }
}

TEST_F(LoginWindowTest, SingleSignOnViewIsCentredAndLeavingItRestoresTheWindow) {
  LoginWindowController& window = Open(L"");
  window.showView(1);
  // An off-centre position, so that the centring and the later return to this place can both be
  // seen.
  window.move(10, 20);
  const QRect before = window.geometry();
  window.showView(5);
  EXPECT_EQ(QSize(720, 460), window.size());
  const QRect screen = window.screen()->availableGeometry();
  // Centres are whole pixels, so an odd width or height can put them one pixel apart.
  EXPECT_LE(std::abs(window.frameGeometry().center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(window.frameGeometry().center().y() - screen.center().y()), 1);
  // Leads straight to view 1, whereas goBack from view 5 goes to view 6. The geometry check covers
  // position and size, since view 5 changed both.
  window.backFromSAML();
  EXPECT_EQ(1, window.currentShownView());
  EXPECT_EQ(before, window.geometry());
}

TEST_F(LoginWindowTest, ModesAnswerForAClosedWindowIsDropped) {
  // The delay holds the answer back long enough for the window to be destroyed while its question
  // is still open.
  server_->Faults().Add(ZEVRef::FaultInjector::Rule::Delay("/users/auth-modes", 300, 1));
  LoginWindowController& window = Open(L"");
  window.showView(1);
  Type(window.views().email, QStringLiteral("ada@example.com"));
  window.views().signOnButton->click();
  // Waits until the server has the request in hand; otherwise the window could be gone before the
  // question was even sent.
  WaitUntil([&] { return server_->RequestsHeld() == 1; });
  bridge_.reset();
  // Carries out the pending deletion now instead of at some later event loop, so the answer finds
  // no window. The reference above must not be used from here on.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The answer still arrives and is counted by the host, which outlives the window. Only after
  // that does the empty event list show that it was dropped and not merely late.
  WaitForAnswer(0);
  EXPECT_TRUE(callback_->events.empty());
}

}  // namespace
