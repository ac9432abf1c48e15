// ctest-label: component
// The share window with the real share manager against the in-process reference server: an
// invitation and a permission change from a workspace folder correlated in a real sync.db.

#include <QButtonGroup>
#include <QPushButton>
#include <boost/make_shared.hpp>

#include "TestClient.h"
#include "agent/AgentTestSupport.h"
#include "serverapi/CallFrameworkFixture.h"
#include "serverapi/ContextTestSession.h"
#include "support/TempHome.h"
#include "windows/share/CorrelatedWorkspace.h"
#include "windows/share/ShareManager.h"
#include "windows/sharewindow/EmailTokenField.h"
#include "windows/sharewindow/ManageTableDataSource.h"
#include "windows/sharewindow/ShareManageWindowController.h"
#include "windows/sharewindow/ShareWindowLayout.h"
#include "windows/sharewindow/ShareWindowTestSupport.h"

namespace {

using Window = ZEV::ShareManageWindowController;

// Each test gets a signed-in client of its own, used to arrange and inspect the server's side
// directly, while the window works through the real share manager. Comparing the two shows that a
// change really travelled.
class ShareWindowServerTest : public ZEVTest::CallFrameworkFixture {
 protected:
  // The order matters: the application must exist before any widget, and the server folder must
  // exist before the workspace is arranged, because its id goes into the correlation of the local
  // "Shared" folder.
  void SetUp() override {
    ZEVTest::TestApplication();
    CallFrameworkFixture::SetUp();
    ZEVTest::ForgetContacts();
    client_.reset(new ZEVRefTest::TestClient(*server_));
    ASSERT_FALSE(client_->SignIn(kUser, kPassword).empty());
    folderId_ = ZEVTest::NewServerFolder(*client_, "Shared");
    folder_ = QString::fromStdString(
        ZEVTest::ArrangeCorrelatedWorkspace({{"Shared", ZEV::UTF8ToWide(folderId_)}}) + "/Shared");
    auto context = boost::make_shared<ZEVTest::ContextTestSession>(
        boost::make_shared<ZEVTest::WorkspaceTestSession>(session_));
    context->loggedIn_ = true;
    host_->session = context;
    const boost::shared_ptr<ZEV::IShareManagerHost> host = host_;
    // The callback the window passes in goes on to the real manager, which reports its outcomes
    // through it. The lambda holds its own pointer to the host, so it does not depend on the
    // fixture's member.
    window_.reset(new Window(host_, [host](boost::shared_ptr<ZEV::IShareManagerCallback> callback) {
      return boost::make_shared<ZEV::ShareManager>(host, callback);
    }));
  }
  // The window goes first, while the server and the contacts it uses are still there; the base
  // class ends its part last.
  void TearDown() override {
    ZEVTest::CloseAlerts(window_.get());
    window_.reset();
    ZEVTest::ForgetContacts();
    CallFrameworkFixture::TearDown();
  }

  const ZEV::ShareWindowLayout& V() const { return window_->views(); }
  // Opens the window and waits for the folder's data.
  void Open(bool manage) {
    // The request is answered through the main loop, so the panes and the table can be used only
    // once the state has left connecting.
    manage ? window_->showManagePane(folder_) : window_->showSharingPane(folder_);
    RunMainLoopUntil([&] { return window_->dialogState() != Window::kConnectingState; });
  }
  void WaitForOutcome() {
    RunMainLoopUntil([&] { return !window_->flowInFlight(); });
  }
  // The server's participants: "address permission" each.
  std::vector<std::string> ServerParticipants() {
    // Keeps entries whose self is exactly "false", so the signed-in user and entries without the
    // element are left out. A missing canWrite counts as "false". Sorting makes the result
    // independent of the server's order.
    std::vector<std::string> found;
    const auto info = client_->GetXml("/folders/" + folderId_);
    for (const auto& p : info.get_child("folder.participantList.participants")) {
      if (p.second.get<std::string>("self", "") == "false") {
        found.push_back(p.second.get<std::string>("email") + " " +
                        p.second.get<std::string>("canWrite", "false"));
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  ZEVTest::TempHome home_;
  std::unique_ptr<ZEVRefTest::TestClient> client_;
  std::string folderId_;
  QString folder_;
  boost::shared_ptr<ZEVTest::RecordingShareWindowHost> host_ =
      boost::make_shared<ZEVTest::RecordingShareWindowHost>();
  std::unique_ptr<Window> window_;
};

TEST_F(ShareWindowServerTest, InvitationReachesTheServerAndItsAddressesTheContacts) {
  Open(false);
  ASSERT_EQ(window_->dialogState(), Window::kOwnerState);

  // Nothing typed: the share manager has no address to send.
  V().shareButton->click();
  EXPECT_EQ(ZEVTest::OpenAlert(window_.get()).first, "Invalid email address");
  ZEVTest::CloseAlerts(window_.get());

  V().tokenField->setText("Ann <ann@x.org>, bob@x.org");
  // Button 0 is view only, which is why both addresses are expected with "false" below.
  V().permissionsRadios->button(0)->click();
  V().shareButton->click();
  WaitForOutcome();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(ServerParticipants(), (std::vector<std::string>{"ann@x.org false", "bob@x.org false"}));
  EXPECT_EQ(host_->syncs, 1);

  // Stored as contacts, but participants now: not offered for this folder.
  EXPECT_EQ(ZEV::ContactList::count(), 2);
  Open(false);
  EXPECT_TRUE(V().tokenField->completionsForSubstring("b").isEmpty());
}

TEST_F(ShareWindowServerTest, PermissionChangeReachesTheServer) {
  // Arranged by the client before the window opens, so that the table starts with two writers. The
  // body is form-encoded: %40 is "@" and %2e is ".", and the email field is repeated for each
  // address.
  client_->SendXml("POST", "/folders/" + folderId_ + "/participants",
                   "email=bob%40x%2eorg&email=cy%40x%2eorg&permission=write&message=");
  Open(true);
  ASSERT_EQ(window_->dialogState(), Window::kOwnerState);
  ZEV::ManageTableDataSource& table = *window_->tableData();
  ASSERT_EQ(table.rowCount(), 2);
  // The server's order is not assumed: the test looks for bob in row 0 and otherwise takes row 1,
  // which the row count of 2 makes possible.
  const int bob = table.objectValue("Email", 0).toString() == "bob@x.org" ? 0 : 1;
  ASSERT_TRUE(table.setData(table.index(bob, ZEV::ManageTableDataSource::kPermission), "View",
                            Qt::EditRole));
  V().saveButton->click();
  // The second click comes before the main loop has run, while the first save is still under way.
  // It must not disturb the result: bob ends up with read and cy keeps write.
  V().saveButton->click();
  WaitForOutcome();
  EXPECT_FALSE(window_->isVisible());
  EXPECT_EQ(ServerParticipants(), (std::vector<std::string>{"bob@x.org false", "cy@x.org true"}));

  // A fresh request shows that the new permission comes back from the server and is not just left
  // over in the old table. The row number found earlier is used again, so both answers must list
  // the participants in the same order.
  Open(true);
  EXPECT_EQ(window_->tableData()->objectValue("Permission", bob).toString().toStdString(), "View");
}

}  // namespace
