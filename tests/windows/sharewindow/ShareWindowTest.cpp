// The share window over a share manager that records what it is asked, answered by the test
// through the window's outcome entry points; contacts in a real participants.db.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <iostream>

#include "agent/AgentTestSupport.h"
#include "foundation/NotificationCenter.h"
#include "foundation/TestAppManager.h"
#include "foundation/options/OptionType.h"
#include "windows/sharewindow/CommandCapableTextView.h"
#include "windows/sharewindow/EmailTokenField.h"
#include "windows/sharewindow/ManageTableDataSource.h"
#include "windows/sharewindow/ShareManageWindowController.h"
#include "windows/sharewindow/ShareWindowLayout.h"
#include "windows/sharewindow/ShareWindowTestSupport.h"

namespace {

using Window = ZEV::ShareManageWindowController;
using Calls = std::vector<std::string>;

// The recording host cuts the 17 characters of "/home/u/Tarnwick/" from this path, so the
// workspace-relative name is "Plans", which the labels and the sync notice are checked against.
const QString kFolder = QStringLiteral("/home/u/Tarnwick/Plans");

// No answer comes by itself here: the window's requests end up as text in manager_->calls, and a
// test plays the server by calling the window's outcome methods. That lets a test stop between
// request and answer and look at the state there.
class ShareWindowTest : public testing::Test {
 protected:
  // Contacts are stored in a file that outlives a window, so they are removed before the window is
  // built as well as after the test. Otherwise one test's invitees could turn up in another's
  // completions.
  void SetUp() override {
    ZEVTest::TestApplication();
    ZEVTest::ForgetContacts();
    window_.reset(new Window(
        host_, [this](boost::shared_ptr<ZEV::IShareManagerCallback>) { return manager_; }));
  }
  // The alerts are children of the window, so they are closed through it before it is destroyed.
  void TearDown() override {
    ZEVTest::CloseAlerts(window_.get());
    window_.reset();
    ZEVTest::ForgetContacts();
  }

  const ZEV::ShareWindowLayout& V() const { return window_->views(); }

  // Opens the window on the folder and answers with its participants.
  void Open(bool manage, bool owner, const std::vector<ZEVTest::Participant>& rows,
            const char* type = "shared", bool requiresLogin = false) {
    // Leaves the window in the state the answer gives, with one GetFolderInfo recorded. Tests that
    // compare calls have to take that one out first.
    manage ? window_->showManagePane(kFolder) : window_->showSharingPane(kFolder);
    window_->folderDataLoaded(ZEVTest::Participants(owner, rows), type, "owner", requiresLogin);
  }
  // Replaces the option the host hands out. Call it before Open, so that the opening works with
  // the new value.
  void SetPolicy(bool mandatory, bool enabled) {
    host_->options[ZEV::kOptionPolicy39] =
        ZEV::OptionInformation(0, ZEV::kOptionPolicy39, mandatory, enabled);
  }
  // Not hidden by the window (a view on the tab not selected counts as shown).
  static bool Shown(QWidget* widget) { return !widget->isHidden(); }
  // Empties the record as it returns it, so each check covers just the calls made since the one
  // before.
  Calls TakeCalls() {
    Calls calls;
    calls.swap(manager_->calls);
    return calls;
  }

  // Declared first, so it is built before the window and destroyed after it. ForgetContacts also
  // needs it, for the path of the contacts file.
  ZEVTest::ScopedTestAppManager appManager_;
  boost::shared_ptr<ZEVTest::RecordingShareWindowHost> host_ =
      boost::make_shared<ZEVTest::RecordingShareWindowHost>();
  boost::shared_ptr<ZEVTest::RecordingShareManager> manager_ =
      boost::make_shared<ZEVTest::RecordingShareManager>();
  std::unique_ptr<Window> window_;
};

// Ann can write and the second user is read-only, so the list counts as having read-only users.
// The second address contains "?" and "=", which would start a cc field in a mailto link if they
// were not encoded.
const std::vector<ZEVTest::Participant> kShared = {
    {"ann@x.org", "ACCEPTED", true, "a1", "Ann"},
    {"x@y.z?cc=e@v.il", "INVITED", false, "a2", ""},
};

TEST_F(ShareWindowTest, OpeningConnectsThenShowsTheRolesPanes) {
  struct Row {
    const char* what;
    bool manage;
    bool owner;
    const char* type;
    int state;
    int tab;
    bool tabBar;
  };
  // A private folder has no participants to manage: although the manage pane is asked for, tab 0
  // is selected and the tab bar is hidden. States 0 and 1 are the owner's and the participant's.
  const Row rows[] = {
      {"owner, share pane", false, true, "shared", 0, 0, true},
      {"owner, manage pane", true, true, "shared", 0, 1, true},
      {"participant, manage pane", true, false, "shared", 1, 1, true},
      {"private folder asked to manage", true, true, "private", 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // One window serves all the rows, so each opening must also clear what the previous row left:
    // back to connecting, with the tabs hidden until the new answer arrives.
    row.manage ? window_->showManagePane(kFolder) : window_->showSharingPane(kFolder);
    EXPECT_EQ(TakeCalls(), Calls{"GetFolderInfo " + kFolder.toStdString()});
    EXPECT_EQ(window_->dialogState(), Window::kConnectingState);
    EXPECT_TRUE(Shown(V().connectingView));
    EXPECT_FALSE(Shown(V().tabView));
    EXPECT_EQ(V().connectingIndicator->maximum(), 0);  // running

    window_->folderDataLoaded(ZEVTest::Participants(row.owner, kShared), row.type, "a2", false);
    EXPECT_EQ(window_->dialogState(), row.state);
    EXPECT_FALSE(Shown(V().connectingView));
    EXPECT_EQ(Shown(V().sharingOwnerView), row.owner);
    EXPECT_EQ(Shown(V().managingOwnerView), row.owner);
    EXPECT_EQ(Shown(V().sharingNotOwnerView), !row.owner);
    EXPECT_EQ(Shown(V().managingNotOwnerView), !row.owner);
    EXPECT_EQ(V().tabView->currentIndex(), row.tab);
    EXPECT_EQ(Shown(V().tabView->tabBar()), row.tabBar);
    EXPECT_EQ(V().folderShareLabel->text().toStdString(),
              row.owner ? "Send invitation to share the Plans folder." : "Plans folder.");
    EXPECT_EQ(V().folderManageLabel->text().toStdString(), "Edit permission to the Plans folder.");
  }
}

TEST_F(ShareWindowTest, RequiresLoginBoxesFollowPolicyPermissionAndFolder) {
  struct Row {
    const char* what;
    bool mandatory;
    bool enabled;
    bool folderRequiresLogin;
    bool boxesEnabled;
    bool manageChecked;
  };
  // The share pane's box follows the policy's value alone. The manage pane's box follows the
  // folder's flag unless the policy is mandatory: with policy on and folder off it is unchecked,
  // but with the same values and a mandatory policy it is checked. A mandatory policy also
  // disables both boxes.
  const Row rows[] = {
      {"no policy", false, false, true, true, true},
      {"policy on, folder off", false, true, false, true, false},
      {"mandatory on: the folder's flag does not overwrite", true, true, false, false, true},
      {"mandatory off", true, false, true, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetPolicy(row.mandatory, row.enabled);
    Open(false, true, kShared, "shared", row.folderRequiresLogin);
    EXPECT_EQ(V().shareVRIButton->isEnabled(), row.boxesEnabled);
    EXPECT_EQ(V().manageVRIButton->isEnabled(), row.boxesEnabled);
    EXPECT_EQ(V().shareVRIButton->isChecked(), row.enabled);
    EXPECT_EQ(V().manageVRIButton->isChecked(), row.manageChecked);
    // View and modify is the default and offers no requires-login box.
    EXPECT_EQ(V().permissionsRadios->checkedId(), 1);
    EXPECT_TRUE(V().shareVRIButton->isHidden());
    // A read-only participant shows the manage pane's box.
    EXPECT_TRUE(Shown(V().manageVRIButton));
  }
  // The only participant can write, so there is no read-only user for whom the box would matter,
  // and it is hidden.
  Open(false, true, {{"ann@x.org", "ACCEPTED", true, "a1", ""}});
  EXPECT_FALSE(Shown(V().manageVRIButton));
}

TEST_F(ShareWindowTest, InvitationSendsOnlyWhenEveryTokenIsValid) {
  // The policy is on but not mandatory, so the box starts checked; this is where "login" in the
  // expected calls comes from.
  SetPolicy(false, true);
  struct Row {
    const char* what;
    const char* tokens;
    int permission;
    Calls calls;
  };
  const Row rows[] = {
      {"names and brackets",
       "Ann <ann@x.org>, bob@x.org ,",
       1,
       {"SendInvites [ann@x.org,bob@x.org] hello write login"}},
      {"view only shows and applies the box",
       "ann@x.org",
       0,
       {"SendInvites [ann@x.org] hello read login shown"}},
      {"one invalid token blocks all", "ann@x.org, <a b@x.org>", 1, {}},
      {"empty field: the share manager reports it", "", 1, {"SendInvites [] hello write login"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Open(false, true, kShared);
    // Drops the GetFolderInfo call from the opening, so that the comparison sees only what the
    // click caused.
    TakeCalls();
    V().tokenField->setText(row.tokens);
    V().invitationText->setPlainText("hello");
    V().permissionsRadios->button(row.permission)->click();
    V().shareButton->click();
    EXPECT_EQ(TakeCalls(), row.calls);
    if (row.calls.empty()) {
      EXPECT_EQ(window_->dialogState(), Window::kOwnerState);
      EXPECT_EQ(ZEVTest::OpenAlert(window_.get()),
                std::make_pair(std::string("Invalid email address"),
                               std::string("An invalid email address was entered, please try "
                                           "again.")));
      EXPECT_FALSE(window_->flowInFlight());
    } else {
      EXPECT_EQ(window_->dialogState(), Window::kConnectingState);
      // Answers the flow the click started, since this manager does not. Without an answer the
      // window would still be busy when the next row tries to share.
      window_->setInvalidEmailAddresses({});
    }
    ZEVTest::CloseAlerts(window_.get());
  }
}

TEST_F(ShareWindowTest, ErrorsShowTheirAlertOverTheRolesPanes) {
  // Contains a tag, an ampersand and an apostrophe, so any reading as markup or any escaping would
  // change the text that is compared.
  const std::string serverText = "Sharing with <b>them</b> is not allowed & that's final";
  struct Row {
    const char* what;
    std::function<void(Window&)> report;
    std::string title;
    std::string text;
  };
  const Row rows[] = {
      {"server", [](Window& w) { w.serverError(); }, "Unable to connect",
       "Unable to contact Tarnwick.  Please close this window, check your internet connection, "
       "and retry."},
      {"folder", [](Window& w) { w.folderError(); }, "Folder information unavailable",
       "Folder information is currently unavailable.  Please close the dialog and try again "
       "soon."},
      {"policy", [&](Window& w) { w.policyEnforcementError(QString::fromStdString(serverText)); },
       "Error sharing", serverText},
      {"message", [&](Window& w) { w.errorWithMessage(QString::fromStdString(serverText)); },
       "Error sharing", serverText},
  };
  for (const bool owner : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.what) + (owner ? ", owner" : ", participant"));
      Open(true, owner, kShared);
      // Starts a flow first, so that the error arrives while one is under way and the check below
      // can show that the error ended it.
      window_->saveChanges();
      row.report(*window_);
      EXPECT_EQ(window_->dialogState(), owner ? Window::kOwnerState : Window::kNotOwnerState);
      EXPECT_EQ(ZEVTest::OpenAlert(window_.get()), std::make_pair(row.title, row.text));
      // Shown as it came: never read as markup.
      const QLabel* text =
          window_->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
      // Qt gives this object name to the label that holds a message box's informative text. The
      // assertion stops the test before a null pointer is used if there is no such label.
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->textFormat(), Qt::PlainText);
      EXPECT_FALSE(window_->flowInFlight());
      // OpenAlert returns the first visible box it finds, so an alert left open could be taken for
      // the next row's.
      ZEVTest::CloseAlerts(window_.get());
    }
  }
}

TEST_F(ShareWindowTest, ParticipantSeesTheOwnerToMailAndNoEditableTable) {
  Open(true, false,
       {{"ann@x.org", "ACCEPTED", true, "a1", "Ann"},
        {"boss@x.org?cc=e@v.il", "OWNER", true, "owner", "Olga"}});
  // In the link "?" becomes %3F and "=" becomes %3D, so the whole address stays the recipient,
  // while the visible text keeps the address as it is. "@" is left alone.
  EXPECT_EQ(V().shareContactOwnerLabel->text().toStdString(),
            "To invite more users, please contact the owner of this shared folder: Olga (<a "
            "href=\"mailto:boss@x.org%3Fcc%3De@v.il\" style=\"color: blue; text-decoration: "
            "underline;\">boss@x.org?cc=e@v.il</a>).");
  window_->emailOwner();
  EXPECT_EQ(host_->opened, std::vector<std::string>{"mailto:boss@x.org%3Fcc%3De@v.il"});
  EXPECT_EQ(V().manageNotOwnerTable->model(), window_->tableData());
  // The view offers no way to start an edit, and the call below shows that the model refuses one
  // as well, so the table does not rely on the view alone.
  EXPECT_EQ(V().manageNotOwnerTable->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_FALSE(window_->tableData()->setData(
      window_->tableData()->index(0, ZEV::ManageTableDataSource::kPermission), "View",
      Qt::EditRole));

  // No owner among the participants: no link, nothing to mail.
  host_->opened.clear();
  // The opening must replace the owner remembered from the previous list; a leftover would still
  // give a link here.
  Open(true, false, {{"ann@x.org", "ACCEPTED", true, "a1", "Ann"}});
  EXPECT_TRUE(window_->ownerContactLink().isEmpty());
  window_->emailOwner();
  EXPECT_TRUE(host_->opened.empty());
}

TEST_F(ShareWindowTest, MailingAllOpensOneLinkOfEncodedAddresses) {
  Open(true, true, kShared);
  window_->emailAll();
  // Each address is followed by a comma, the last one included. The separators stay plain while
  // "?" and "=" inside an address are encoded, so the two entries give exactly two recipients.
  EXPECT_EQ(host_->opened, std::vector<std::string>{"mailto:ann@x.org,x@y.z%3Fcc%3De@v.il,"});
  // The address cells hand their own link to the desktop too.
  const auto* cell = qobject_cast<QLabel*>(V().manageOwnerTable->indexWidget(
      window_->tableData()->index(1, ZEV::ManageTableDataSource::kEmail)));
  // The cell's label is a widget set on the index. qobject_cast gives null when there is none or
  // when it is of another type.
  ASSERT_NE(cell, nullptr);

  host_->opened.clear();
  // With no participants there is no address to write to, so no link is opened, not even a bare
  // "mailto:".
  Open(true, true, {});
  window_->emailAll();
  EXPECT_TRUE(host_->opened.empty());
}

TEST_F(ShareWindowTest, CancelResetsThePermissionOnlyFromTheSharePane) {
  struct Row {
    const char* what;
    std::function<QAbstractButton*(const ZEV::ShareWindowLayout&)> button;
    int permissionAfter;
  };
  // Both rows first choose view only, id 0. The share pane's cancel puts back id 1, view and
  // modify, which hides the requires-login box again; the manage pane's cancel keeps id 0 and the
  // box stays shown.
  const Row rows[] = {
      {"share pane's cancel", [](const ZEV::ShareWindowLayout& v) { return v.shareCancelButton; },
       1},
      {"manage pane's cancel", [](const ZEV::ShareWindowLayout& v) { return v.manageCancelButton; },
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Open(false, true, kShared);
    V().permissionsRadios->button(0)->click();
    EXPECT_FALSE(V().shareVRIButton->isHidden());
    row.button(V())->click();
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(V().permissionsRadios->checkedId(), row.permissionAfter);
    EXPECT_EQ(V().shareVRIButton->isHidden(), row.permissionAfter == 1);
  }
  Open(false, true, kShared);
  V().permissionsRadios->button(0)->click();
  // reject() is virtual, so the call through QDialog still runs the window's own version if it has
  // one. Closing this way must leave the chosen permission alone, as the manage pane's cancel
  // does.
  static_cast<QDialog*>(window_.get())->reject();  // the close box, Escape
  EXPECT_EQ(V().permissionsRadios->checkedId(), 0);
}

TEST_F(ShareWindowTest, SavingTwiceQuicklySendsOneFlow) {
  Open(true, true, kShared);
  // Removes the opening's GetFolderInfo, so that the exact comparison below counts saves only.
  TakeCalls();
  ASSERT_TRUE(window_->tableData()->setObjectValue(1, "Remove", 1));
  V().saveButton->click();
  EXPECT_EQ(window_->dialogState(), Window::kConnectingState);
  EXPECT_FALSE(V().saveButton->isEnabled());
  EXPECT_FALSE(V().shareButton->isEnabled());
  // Direct calls get past the disabled buttons, so this checks that the window itself refuses a
  // second flow, whether it is another save or an invitation.
  window_->saveChanges();
  window_->share();
  // "set" without "login" means that the requires-login flag is sent along, with the value false.
  // A single entry shows that neither of the two extra calls reached the manager.
  EXPECT_EQ(TakeCalls(), Calls{"UpdateUsers set"});
  EXPECT_TRUE(manager_->updated->User(1).Remove());

  window_->serverComplete();
  EXPECT_EQ(TakeCalls(), Calls{"CompleteSharing"});
  EXPECT_TRUE(V().saveButton->isEnabled());
  EXPECT_FALSE(window_->flowInFlight());
  // serverComplete has ended the flow, so the same window can send again. click() needs an enabled
  // button but not a visible one.
  V().saveButton->click();
  EXPECT_EQ(TakeCalls(), Calls{"UpdateUsers set"});
}

TEST_F(ShareWindowTest, CompletionStoresInviteesTellsTheFileManagerAndHides) {
  std::vector<std::wstring> posted;
  // The notification center is shared by the whole process and the observer writes to a local
  // vector, so it has to be removed before this test returns.
  const auto observer = ZEV::NotificationCenter::Default().AddObserver(
      L"ZEVFileSynced", [&posted](const ZEV::Notification& n) {
        // at() throws when the key is missing, so a notice without a FilePath fails the test and
        // does not pass as an empty path.
        posted.push_back(n.name + L" " + n.userInfo.at(L"FilePath"));
      });
  Open(false, true, kShared);
  V().tokenField->setText("Dan <dan@x.org>, erin@x.org");
  V().shareButton->click();
  window_->serverComplete();
  ZEV::NotificationCenter::Default().RemoveObserver(observer);
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(window_->dialogState(), Window::kOwnerState);
  EXPECT_EQ(posted, std::vector<std::wstring>{L"ZEVFileSynced Plans"});

  // The next opening offers the new invitees, as typed.
  Open(false, true, kShared);
  // The folder's answer still lists just kShared, so Dan and Erin are contacts but not
  // participants and may be offered. Dan's entry keeps both name and brackets.
  EXPECT_EQ(V().tokenField->completionsForSubstring("e"), QStringList{"erin@x.org"});
  EXPECT_EQ(V().tokenField->completionsForSubstring("d"), QStringList{"Dan <dan@x.org>"});
}

TEST_F(ShareWindowTest, FolderTooLargeShowsTheLimitAndUpgradeOpensTheSignedInPage) {
  host_->options[ZEV::kOptionMaxFileSize] =
      ZEV::OptionInformation(0, ZEV::kOptionMaxFileSize, false, 2ULL * 1024 * 1024 * 1024);
  host_->options[ZEV::kOptionLinkUpgradeAccount] = ZEV::OptionInformation(
      0, ZEV::kOptionLinkUpgradeAccount, false, L"https://www.tarnwick.com/upgrade");
  window_->showSharingPane(kFolder);
  window_->canNotShareError();
  EXPECT_EQ(window_->dialogState(), Window::kCanNotShareState);
  EXPECT_TRUE(Shown(V().canNotShareView));
  EXPECT_FALSE(Shown(V().tabView));
  EXPECT_EQ(V().folderCanNotShareLabel->text().toStdString(), "Plans folder.");
  // 2 << 30 is 2147483648, the same number of bytes as the option set above. Formatting it with
  // the shared function keeps the test free of a fixed spelling of the size.
  const QString size = QString::fromStdWString(ZEV::HumanReadableFileSize(2ULL << 30));
  // The message mentions the limit in two places, and both must be filled in; a leftover "%@"
  // would be a placeholder shown to the user.
  EXPECT_EQ(V().canNotShareMessage->text().count(size), 2);
  EXPECT_FALSE(V().canNotShareMessage->text().contains("%@"));
  V().upgradeButton->click();
  // The "?key=token" part is added by the recording host's AddSingleSignOnToken, so finding it
  // here shows that the link took that step before it was opened.
  EXPECT_EQ(host_->opened, std::vector<std::string>{"https://www.tarnwick.com/upgrade?key=token"});
}

TEST_F(ShareWindowTest, MessageViewTakesTheEditingKeys) {
  ZEV::CommandCapableTextView& view = *V().invitationText;
  view.setPlainText("first");
  // The clipboard starts with a different text, so finding "first" there later can only come from
  // the copy key.
  QApplication::clipboard()->setText("other");
  QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(view.textCursor().selectedText().toStdString(), "first");
  QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "first");
  QApplication::clipboard()->setText("pasted");
  // Everything is still selected from Ctrl+A, so the paste replaces the text: the result is
  // "pasted" and not "firstpasted".
  QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(view.toPlainText().toStdString(), "pasted");
}

}  // namespace
