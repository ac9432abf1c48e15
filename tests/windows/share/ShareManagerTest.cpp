// ctest-label: component
// The share manager's flows against the in-process reference server, from a real workspace
// folder correlated in a real sync.db, with a recording callback and host.

#include <boost/make_shared.hpp>
#include <boost/property_tree/ptree.hpp>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestClient.h"
#include "foundation/TextUtils.h"
#include "serverapi/CallFrameworkFixture.h"
#include "serverapi/ContextTestSession.h"
#include "support/LogLines.h"
#include "support/TempHome.h"
#include "windows/share/CorrelatedWorkspace.h"
#include "windows/share/IShareManagerCallback.h"
#include "windows/share/IShareManagerHost.h"
#include "windows/share/ShareManager.h"
#include "windows/share/SharedUsersList.h"

namespace {

using Events = std::vector<std::string>;

// Writes every outcome into the shared event list, in order.
class RecordingCallback : public ZEV::IShareManagerCallback {
 public:
  explicit RecordingCallback(std::shared_ptr<Events> events) : events_(std::move(events)) {}

  void FolderDataLoaded(boost::shared_ptr<ZEV::SharedUsersList> users,
                        const std::wstring& folderType, const std::wstring& ownedBy,
                        bool requiresLogin) override {
    this->users = users;
    this->ownedBy = ZEV::WideToUTF8(ownedBy);
    std::string emails;
    for (long i = 0; i < users->Count(); ++i) {
      emails += (i ? "," : "") + ZEV::WideToUTF8(users->User(i).Email());
    }
    Add("FolderDataLoaded " + ZEV::WideToUTF8(folderType) + (users->IsOwner() ? " owner" : "") +
        (requiresLogin ? " requiresLogin" : "") + " [" + emails + "]");
  }
  void FolderError() override { Add("FolderError"); }
  // Records the number of addresses rather than their text, so "SetInvalidEmailAddress 0" stands
  // for a call with an empty list.
  void SetInvalidEmailAddress(const std::vector<std::wstring>& addresses) override {
    Add("SetInvalidEmailAddress " + std::to_string(addresses.size()));
  }
  void ServerComplete() override { Add("ServerComplete"); }
  void ServerError() override { Add("ServerError"); }
  void PolicyEnforcementError(const std::wstring& message) override {
    Add("PolicyEnforcementError " + ZEV::WideToUTF8(message));
  }
  void ErrorWithMessage(const std::wstring& message) override {
    Add("ErrorWithMessage " + ZEV::WideToUTF8(message));
  }
  void CanNotShareError() override { Add("CanNotShareError"); }

  // Counts reports made to the callback. Host events go into the same list without raising it, so
  // a ForceOptionsUpdate does not end the wait in Run.
  int outcomes = 0;
  // The list from the latest FolderDataLoaded. The other outcomes leave it alone, so it can be
  // older than the last operation.
  boost::shared_ptr<ZEV::SharedUsersList> users;
  std::string ownedBy;

 private:
  void Add(const std::string& event) {
    events_->push_back(event);
    ++outcomes;
  }
  std::shared_ptr<Events> events_;
};

// The agent's side: the session, and the option refresh and sync requests as events.
class RecordingHost : public ZEV::IShareManagerHost {
 public:
  RecordingHost(boost::shared_ptr<ZEV::ISynchronizationContextSession> session,
                std::shared_ptr<Events> events)
      : session_(std::move(session)), events_(std::move(events)) {}
  // Returns the logged-in context built in SetUp.
  boost::shared_ptr<ZEV::ISynchronizationContextSession> GetSession() override { return session_; }
  void ForceOptionsUpdate() override { events_->push_back("ForceOptionsUpdate"); }
  void DoSynchronize(bool userRequested) override {
    events_->push_back(userRequested ? "DoSynchronize(true)" : "DoSynchronize(false)");
  }

 private:
  boost::shared_ptr<ZEV::ISynchronizationContextSession> session_;
  std::shared_ptr<Events> events_;
};

// Holds one signed-in user with a workspace of three folders, and a manager whose callback and
// host write to one event list. Tests start an operation through Run, then compare the returned
// events and the requests from Sent.
class ShareManagerTest : public ZEVTest::CallFrameworkFixture {
 protected:
  void SetUp() override {
    // Mark and Sent read the server's recorded requests, so recording is switched on before the
    // base SetUp runs.
    options_.recordRequests = true;
    CallFrameworkFixture::SetUp();
    client_.reset(new ZEVRefTest::TestClient(*server_));
    ASSERT_FALSE(client_->SignIn(kUser, kPassword).empty());
    folderId_ = ZEVTest::NewServerFolder(*client_, "Shared");
    std::map<std::string, std::wstring> localIds;
    // The three folders differ in their server ID: "Shared" has a real one, "Odd" has one with
    // path segments in it, and "Loose" has an empty one and so counts as not yet synchronised. The
    // call also fills in the local IDs, of which the test for lookup by local ID needs the one of
    // "Shared".
    root_ = ZEVTest::ArrangeCorrelatedWorkspace(
        {{"Shared", ZEV::UTF8ToWide(folderId_)}, {"Odd", L"a/../b"}, {"Loose", L""}}, &localIds);
    localFolderId_ = localIds["Shared"];

    auto context = boost::make_shared<ZEVTest::ContextTestSession>(
        boost::make_shared<ZEVTest::WorkspaceTestSession>(session_));
    context->loggedIn_ = true;
    // Host and callback get the same events_, which is what makes their relative order testable.
    // The fixture keeps its own references to both, so they stay usable after a test resets
    // manager_.
    host_.reset(new RecordingHost(context, events_));
    callback_.reset(new RecordingCallback(events_));
    manager_.reset(new ZEV::ShareManager(host_, callback_));
  }
  void TearDown() override {
    // The manager goes first, while the session and the main loop of the base fixture still exist.
    manager_.reset();
    CallFrameworkFixture::TearDown();
  }

  std::wstring Path(const std::string& folder) const {
    return ZEV::UTF8ToWide(root_ + "/" + folder);
  }

  // Arranges participants through the test's own client, past the manager. The addresses must
  // already be form-encoded, as in "email=bob%40x%2ecom", and several are joined with "&" because
  // the text is put into the body as it is.
  void Invite(const std::string& emails, const std::string& permission) {
    client_->SendXml("POST", Participants(), emails + "&permission=" + permission + "&message=");
  }
  std::string Participants() const { return "/folders/" + folderId_ + "/participants"; }

  // Starts an operation, turns the main loop until it reported, and returns what the callback
  // and the host were told, in order.
  Events Run(const std::function<void()>& start) {
    // Clearing comes before the start, so the returned events and a later Sent() cover this
    // operation and nothing older.
    Mark();
    const int before = callback_->outcomes;
    start();
    // Waits for an outcome beyond those counted before the start. One reported inside start()
    // itself already satisfies the condition.
    RunMainLoopUntil([&] { return callback_->outcomes > before; });
    return *events_;
  }
  // Forgets the events and the requests so far.
  void Mark() {
    events_->clear();
    // The server's request list is left intact; mark_ is the index of the first request that Sent
    // will look at.
    mark_ = server_->Requests().size();
  }
  // The sharing requests since the mark: "METHOD path[?query] [body] -> status".
  std::vector<std::string> Sent() const {
    std::vector<std::string> sent;
    const auto requests = server_->Requests();
    for (std::size_t i = mark_; i < requests.size(); ++i) {
      const ZEVRef::RecordedRequest& r = requests[i];
      // rfind with position 0 is a prefix test. Requests outside "/folders/" are skipped, so
      // sign-in and other traffic cannot disturb the expected lists.
      if (r.path.rfind("/folders/", 0) == 0) {
        sent.push_back(r.method + " " + r.path + (r.query.empty() ? "" : "?" + r.query) +
                       (r.body.empty() ? "" : " " + r.body) + " -> " + std::to_string(r.status));
      }
    }
    return sent;
  }
  // The folder's participants as the manager reads them.
  boost::shared_ptr<ZEV::SharedUsersList> Load() {
    // This goes through Run and so moves the mark and leaves the load's own event in events_. A
    // test that next calls the manager directly has to call Mark first.
    Run([&] { manager_->GetFolderInfo(Path("Shared")); });
    return callback_->users;
  }
  // What a fresh load reports.
  std::string Reload() {
    return Run([&] { manager_->GetFolderInfo(Path("Shared")); }).back();
  }
  // Marks participants through copies, as the window does.
  static void Edit(ZEV::SharedUsersList& list, const std::wstring& email,
                   const std::function<void(ZEV::SharedUser&)>& change) {
    // User returns a copy, so the change reaches the list through SetUser alone. The check on the
    // index stops a mistyped address, which gives -1, before it is used.
    const long index = list.GetUserIndex(email);
    ASSERT_GE(index, 0);
    ZEV::SharedUser user = list.User(index);
    change(user);
    list.SetUser(user, index);
  }
  // An address that is not in the list gives index -1, for which User throws std::out_of_range.
  std::string IdOf(const ZEV::SharedUsersList& list, const std::wstring& email) const {
    return ZEV::WideToUTF8(list.User(list.GetUserIndex(email)).UserId());
  }

  ZEVTest::TempHome home_;
  std::unique_ptr<ZEVRefTest::TestClient> client_;
  std::string root_;
  std::string folderId_;
  std::wstring localFolderId_;
  std::shared_ptr<Events> events_ = std::make_shared<Events>();
  boost::shared_ptr<RecordingHost> host_;
  boost::shared_ptr<RecordingCallback> callback_;
  boost::shared_ptr<ZEV::ShareManager> manager_;
  std::size_t mark_ = 0;
};

TEST_F(ShareManagerTest, FolderInformationEndsInOneOutcome) {
  Invite("email=bob%40x%2ecom", "write");
  const std::string loaded = "FolderDataLoaded shared owner [bob@x.com]";
  struct Row {
    const char* what;
    std::vector<int> reasons;
    std::function<void()> start;
    Events events;
    std::size_t sent;
  };
  // The last number is how many sharing requests the row may cause. Rows with 0 are refused
  // locally, before anything is sent. The row that ends in CanNotShareError still needs 1, because
  // the reasons come with the server's answer. Of the reasons used here, 16173 is the one that
  // blocks sharing: {16001, 16002} loads normally and {16001, 16173} does not.
  const std::vector<Row> rows = {
      {"by local path", {}, [&] { manager_->GetFolderInfo(Path("Shared")); }, {loaded}, 1},
      {"by server ID",
       {},
       [&] { manager_->GetFolderInfoFromID(ZEV::UTF8ToWide(folderId_)); },
       {loaded},
       1},
      {"by local ID", {}, [&] { manager_->GetFolderInfoFromLocalID(localFolderId_); }, {loaded}, 1},
      {"other reasons against sharing",
       {16001, 16002},
       [&] { manager_->GetFolderInfo(Path("Shared")); },
       {loaded},
       1},
      {"a file too large to share",
       {16001, 16173},
       [&] { manager_->GetFolderInfo(Path("Shared")); },
       {"CanNotShareError"},
       1},
      {"a folder never synchronised",
       {},
       [&] { manager_->GetFolderInfo(Path("Loose")); },
       {"ServerError"},
       0},
      {"a server ID that would change the path",
       {},
       [&] { manager_->GetFolderInfoFromID(L"a/../b"); },
       {"ServerError"},
       0},
      {"the same from the sync state",
       {},
       [&] { manager_->GetFolderInfo(Path("Odd")); },
       {"ServerError"},
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Set again for each row, so an empty list also clears what the row before it left on the
    // server.
    server_->SetCannotShareReasons(folderId_, row.reasons);
    EXPECT_EQ(row.events, Run(row.start));
    EXPECT_EQ(row.sent, Sent().size());
  }
  // The rows after the last successful load report errors and leave ownedBy alone, so this still
  // compares that load's value with what an independent client reads.
  EXPECT_EQ(client_->GetXml("/folders/" + folderId_).get<std::string>("folder.ownedByUser"),
            callback_->ownedBy);

  server_->SetCannotShareReasons(folderId_, {});
  // The reasons are cleared first, so the failing GET is the sole cause of the ServerError.
  server_->Faults().Add(ZEVRef::FaultInjector::Rule::Status("/folders/", 500, 1, "GET"));
  EXPECT_EQ(Events{"ServerError"}, Run([&] { manager_->GetFolderInfo(Path("Shared")); }));
}

TEST_F(ShareManagerTest, AnswerMissingARequiredElementIsAServerError) {
  // The parts shared by the rows. The folder says requireslogin='true', and the one participant is
  // somebody else, so the complete answer is reported with " requiresLogin" and without " owner".
  const std::string head =
      "<folder requireslogin='true'><canBeShared>true</canBeShared>"
      "<ownedByUser>U1</ownedByUser><ownedByWorkspace>W1</ownedByWorkspace>";
  const std::string participants =
      "<participantList><participants><participant id='P1'><email>a@x.com</email>";
  struct Row {
    const char* what;
    std::string document;
    Events events;
  };
  const std::vector<Row> rows = {
      {"complete",
       head + "<type>shared</type>" + participants + "<self>false</self>" +
           "</participant></participants></participantList></folder>",
       {"FolderDataLoaded shared requiresLogin [a@x.com]"}},
      {"a participant without self",
       head + "<type>shared</type>" + participants +
           "</participant></participants></participantList></folder>",
       {"ServerError"}},
      {"no type",
       head + participants +
           "<self>false</self></participant></participants></participantList></folder>",
       {"ServerError"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The rule answers the manager's GET with the row's document in place of the real folder,
    // which lets the test leave out single elements.
    server_->Faults().Add(
        ZEVRef::FaultInjector::Rule::Answer("/folders/" + folderId_, row.document, 1, "GET"));
    EXPECT_EQ(row.events, Run([&] { manager_->GetFolderInfo(Path("Shared")); }));
  }
}

TEST_F(ShareManagerTest, InvitationSendsEachAddressOnceInOrder) {
  // Nothing to send: reported at once, nothing changed, so no sync is asked for.
  Mark();
  // Called without Run, because the report is made before SendInvites returns and no main loop
  // turn is needed.
  manager_->SendInvites(Path("Shared"), {}, L"hi", false, false, false);
  EXPECT_EQ(Events{"SetInvalidEmailAddress 0"}, *events_);
  EXPECT_TRUE(Sent().empty());
  // CompleteSharing asks for a sync after an operation that succeeded. The empty invitation was
  // not one, so the event list stays as it was.
  manager_->CompleteSharing();
  EXPECT_EQ(Events{"SetInvalidEmailAddress 0"}, *events_);

  EXPECT_EQ(Events{"ServerComplete"}, Run([&] {
              manager_->SendInvites(Path("Shared"), {L"b@x.com", L"", L"a@x.com", L"b@x.com"},
                                    L"hi there", false, false, false);
            }));
  EXPECT_EQ((std::vector<std::string>{"POST " + Participants() +
                                      " email=a%40x%2ecom&email=b%40x%2ecom&permission=read&"
                                      "message=hi%20there -> 200"}),
            Sent());
  manager_->CompleteSharing();
  EXPECT_EQ((Events{"ServerComplete", "DoSynchronize(false)"}), *events_);
}

TEST_F(ShareManagerTest, RequiresLoginIsPutOnlyForReadInvitationsWithTheBoxShown) {
  struct Row {
    bool canWrite;
    bool shown;
    bool putsFolder;
  };
  // The fifth argument of SendInvites is true in all three rows, so the absence of the PUT follows
  // from the permission and the box, not from the value. Where it is sent, it comes after the
  // invitation.
  for (const Row& row :
       {Row{true, true, false}, Row{false, false, false}, Row{false, true, true}}) {
    SCOPED_TRACE(std::string(row.canWrite ? "write" : "read") + (row.shown ? ", shown" : ""));
    EXPECT_EQ(Events{"ServerComplete"}, Run([&] {
                manager_->SendInvites(Path("Shared"), {L"c@x.com"}, L"", row.canWrite, true,
                                      row.shown);
              }));
    std::vector<std::string> expected = {
        "POST " + Participants() +
        " email=c%40x%2ecom&permission=" + (row.canWrite ? "write" : "read") + "&message= -> 200"};
    if (row.putsFolder) {
      expected.push_back("PUT /folders/" + folderId_ + " requiresLogin=true -> 200");
    }
    EXPECT_EQ(expected, Sent());
  }
}

TEST_F(ShareManagerTest, NothingToChangeCompletesAtOnce) {
  Invite("email=bob%40x%2ecom", "write");
  const auto users = Load();
  // Drops the event and the GET of the load, so that the checks below see UpdateUsers alone.
  Mark();
  // The list is unedited and the last argument is false, so neither a participant call nor the
  // login setting is due, even though the setting passed is true.
  manager_->UpdateUsers(Path("Shared"), users, true, false);
  EXPECT_EQ(Events{"ServerComplete"}, *events_);
  EXPECT_TRUE(Sent().empty());
  // Unlike the empty invitation, an update with nothing to change counts as a success, so a sync
  // is requested.
  manager_->CompleteSharing();
  EXPECT_EQ((Events{"ServerComplete", "DoSynchronize(false)"}), *events_);
}

TEST_F(ShareManagerTest, ManageFlowRemovesThenGrantsWriteThenRead) {
  Invite("email=bob%40x%2ecom&email=carol%40x%2ecom", "write");
  Invite("email=dan%40x%2ecom&email=erin%40x%2ecom", "read");
  const auto users = Load();
  // One participant for each path: bob is removed, carol goes from write to read, dan from read to
  // write. Erin keeps read, but calling SetCanWrite marks her as updated, so she is sent along
  // with carol.
  Edit(*users, L"bob@x.com", [](ZEV::SharedUser& u) { u.SetRemove(true); });
  Edit(*users, L"carol@x.com", [](ZEV::SharedUser& u) { u.SetCanWrite(false); });
  Edit(*users, L"dan@x.com", [](ZEV::SharedUser& u) { u.SetCanWrite(true); });
  Edit(*users, L"erin@x.com", [](ZEV::SharedUser& u) { u.SetCanWrite(false); });  // unchanged

  EXPECT_EQ(Events{"ServerComplete"},
            Run([&] { manager_->UpdateUsers(Path("Shared"), users, false, true); }));
  // The order is fixed: removals, then one call for the write group, one for the read group, and
  // the login setting last. Bob's ID can still be looked up because users is the list loaded
  // before the removal and keeps his entry.
  EXPECT_EQ((std::vector<std::string>{
                "DELETE " + Participants() + "/" + IdOf(*users, L"bob@x.com") + " -> 200",
                "PUT " + Participants() + " email=dan%40x%2ecom&permission=write -> 200",
                "PUT " + Participants() +
                    " email=carol%40x%2ecom&email=erin%40x%2ecom&permission=read -> 200",
                "PUT /folders/" + folderId_ + " requiresLogin=false -> 200"}),
            Sent());
  EXPECT_EQ("FolderDataLoaded shared owner [carol@x.com,dan@x.com,erin@x.com]", Reload());
}

TEST_F(ShareManagerTest, ParticipantRemovedAndChangedIsOnlyRemoved) {
  Invite("email=bob%40x%2ecom&email=carol%40x%2ecom", "write");
  const auto users = Load();
  // Both flags are set on purpose. The removal wins and bob is left out of the permission call,
  // while carol's change shows that this call is still made for the others.
  Edit(*users, L"bob@x.com", [](ZEV::SharedUser& u) {
    u.SetRemove(true);
    u.SetCanWrite(false);
  });
  Edit(*users, L"carol@x.com", [](ZEV::SharedUser& u) { u.SetCanWrite(false); });
  // Sending bob in the permission call would make the server refuse carol's change too.
  EXPECT_EQ(Events{"ServerComplete"},
            Run([&] { manager_->UpdateUsers(Path("Shared"), users, false, false); }));
  EXPECT_EQ((std::vector<std::string>{
                "DELETE " + Participants() + "/" + IdOf(*users, L"bob@x.com") + " -> 200",
                "PUT " + Participants() + " email=carol%40x%2ecom&permission=read -> 200"}),
            Sent());
  EXPECT_EQ("FolderDataLoaded shared owner [carol@x.com]", Reload());
}

TEST_F(ShareManagerTest, FailedRemovalStopsTheFlow) {
  Invite("email=bob%40x%2ecom&email=carol%40x%2ecom&email=dan%40x%2ecom", "write");
  const auto users = Load();
  Edit(*users, L"bob@x.com", [](ZEV::SharedUser& u) { u.SetRemove(true); });
  Edit(*users, L"carol@x.com", [](ZEV::SharedUser& u) { u.SetRemove(true); });
  Edit(*users, L"dan@x.com", [](ZEV::SharedUser& u) { u.SetCanWrite(false); });
  // The path ends in "/" and the method is DELETE, so the rule hits the removal of a single
  // participant and not the loads or the permission calls.
  server_->Faults().Add(
      ZEVRef::FaultInjector::Rule::Status(Participants() + "/", 500, 1, "DELETE"));

  EXPECT_EQ(Events{"ServerError"},
            Run([&] { manager_->UpdateUsers(Path("Shared"), users, true, true); }));
  // Bob's removal is the first step and fails. Carol's removal, dan's change and the login
  // setting, which was also requested, are then not sent.
  EXPECT_EQ((std::vector<std::string>{"DELETE " + Participants() + "/" +
                                      IdOf(*users, L"bob@x.com") + " -> 500"}),
            Sent());
  // After a failure CompleteSharing does not ask for a sync.
  manager_->CompleteSharing();
  EXPECT_EQ(Events{"ServerError"}, *events_);
}

TEST_F(ShareManagerTest, RefusalsMapToTheirOutcomes) {
  Invite("email=bob%40x%2ecom", "read");
  struct Row {
    bool manage;  // the permission change instead of the invitation
    int status;
    const char* code;  // null: no error element
    const char* message;
    const char* sysMessage;
    Events events;
  };
  // Codes 16159 and 16160 first make the host refresh its options and then show the message; the
  // "sys" text is not used there. For 16048 a non-empty sysMessage replaces the message, so
  // "plain" with "detailed" shows "detailed", and with both empty an empty message is still
  // reported. Another code, one that is not a number, an empty one or no error element ends in
  // ServerError.
  const std::vector<Row> rows = {
      {false,
       403,
       "16159",
       "by policy",
       "",
       {"ForceOptionsUpdate", "PolicyEnforcementError by policy"}},
      {true,
       403,
       "16160",
       "by policy",
       "sys",
       {"ForceOptionsUpdate", "PolicyEnforcementError by policy"}},
      {false, 400, "16048", "shown", "", {"ErrorWithMessage shown"}},
      {true, 400, "16048", "", "", {"ErrorWithMessage "}},
      {false, 400, "16048", "plain", "detailed", {"ErrorWithMessage detailed"}},
      {false, 400, "16001", "other", "", {"ServerError"}},
      {true, 400, "16x48", "garbled", "", {"ServerError"}},
      {false, 400, "", "empty", "", {"ServerError"}},
      {false, 500, nullptr, "", "", {"ServerError"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.manage ? "manage " : "share ") + (row.code ? row.code : "(none)"));
    // Bound to the method the row uses, so the GET made by Load below gets through while the rule
    // is waiting.
    ZEVRef::FaultInjector::Rule rule = ZEVRef::FaultInjector::Rule::Status(
        Participants(), row.status, 1, row.manage ? "PUT" : "POST");
    if (row.code) {
      rule.errorCode = row.code;
      rule.message = row.message;
      rule.sysMessage = row.sysMessage;
    }
    server_->Faults().Add(rule);
    std::function<void()> start = [&] {
      manager_->SendInvites(Path("Shared"), {L"c@x.com"}, L"", false, false, false);
    };
    // Declared outside the branch because the lambda holds it by reference and runs after the
    // branch has ended.
    boost::shared_ptr<ZEV::SharedUsersList> users;
    if (row.manage) {
      users = Load();
      Edit(*users, L"bob@x.com", [](ZEV::SharedUser& u) { u.SetCanWrite(true); });
      start = [&] { manager_->UpdateUsers(Path("Shared"), users, false, false); };
    }
    EXPECT_EQ(row.events, Run(start));
    // Run moved the mark after the load, so this counts the refused call alone: it is not repeated
    // and nothing follows it.
    EXPECT_EQ(1u, Sent().size());
  }
}

TEST_F(ShareManagerTest, SecondStartWhileBusyChangesNothing) {
  Invite("email=bob%40x%2ecom&email=carol%40x%2ecom", "write");
  // The second load replaces callback_->users, but first keeps its own list, so the two can be
  // edited independently.
  const auto first = Load();
  const auto second = Load();
  Edit(*first, L"bob@x.com", [](ZEV::SharedUser& u) { u.SetRemove(true); });
  Edit(*second, L"carol@x.com", [](ZEV::SharedUser& u) { u.SetRemove(true); });

  const ZEVTest::LogLines log;
  // The first update is still in flight when the other three calls arrive, as the main loop has
  // not turned yet. They report no outcome and leave one log line each, which makes the 3 below.
  const Events events = Run([&] {
    manager_->UpdateUsers(Path("Shared"), first, false, false);
    ASSERT_TRUE(manager_->IsBusy());
    manager_->UpdateUsers(Path("Shared"), second, false, false);
    manager_->SendInvites(Path("Shared"), {L"d@x.com"}, L"", true, false, false);
    manager_->GetFolderInfo(Path("Shared"));
  });
  EXPECT_EQ(Events{"ServerComplete"}, events);
  EXPECT_EQ((std::vector<std::string>{"DELETE " + Participants() + "/" +
                                      IdOf(*first, L"bob@x.com") + " -> 200"}),
            Sent());
  EXPECT_EQ(3u, log.Containing("another share operation is in flight").size());
  EXPECT_EQ("FolderDataLoaded shared owner [carol@x.com]", Reload());
}

TEST_F(ShareManagerTest, UnusableParticipantIdSendsNothing) {
  Invite("email=bob%40x%2ecom", "write");
  const auto users = Load();
  // Added by hand, since its ID contains path segments. It stands after bob, whose ID is fine.
  users->push_back(ZEV::SharedUser(L"", L"eve@x.com", L"INVITED", false, L"a/../b", L"0", L""));
  Edit(*users, L"bob@x.com", [](ZEV::SharedUser& u) { u.SetRemove(true); });
  Edit(*users, L"eve@x.com", [](ZEV::SharedUser& u) { u.SetRemove(true); });
  Mark();
  // Bob's removal would come first and could be sent, yet nothing is: the IDs are checked before
  // the first request, so a bad one cannot leave the update half done.
  manager_->UpdateUsers(Path("Shared"), users, false, false);
  EXPECT_EQ(Events{"ServerError"}, *events_);
  EXPECT_TRUE(Sent().empty());

  // A server folder ID of that kind stops both flows the same way.
  Mark();
  // Both calls report, which also shows that the first one left the manager free. A start while
  // busy would have added no event.
  manager_->SendInvites(Path("Odd"), {L"c@x.com"}, L"", true, false, false);
  manager_->UpdateUsers(Path("Odd"), users, false, false);
  EXPECT_EQ((Events{"ServerError", "ServerError"}), *events_);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ShareManagerTest, CompletionAfterTheManagerIsGoneIsDropped) {
  // Started without Run, which would wait for an outcome that must not come here.
  manager_->GetFolderInfo(Path("Shared"));
  ASSERT_TRUE(manager_->IsBusy());
  manager_.reset();
  const auto registry = boost::dynamic_pointer_cast<ZEV::PendingServerCallRegistry>(
      session_->GetCallManager()->GetRegistry());
  // With no callback to wait for, the end of the call is read from the registry of pending calls.
  RunMainLoopUntil([&] { return registry->PendingCallCount() == 0; });
  // Runs what is still queued on the loop, so that a late completion would show up in the check
  // below.
  loop_->RunPending();
  EXPECT_TRUE(events_->empty());
}

}  // namespace
