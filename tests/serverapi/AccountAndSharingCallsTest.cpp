// ctest-label: component
// The one-shot calls outside the synchronisation engine, against the reference server: the
// sharing calls of the share window, the users, complete-view, sign-up and problem-report
// calls.

#include <boost/optional.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CallFrameworkFixture.h"
#include "TestClient.h"
#include "WorkspaceTestSession.h"
#include "foundation/ProductStrings.h"
#include "serverapi/calls/WSDeleteParticipantsCall.h"
#include "serverapi/calls/WSGetCompleteViewCall.h"
#include "serverapi/calls/WSGetFolderInfoCall.h"
#include "serverapi/calls/WSGetUsersCall.h"
#include "serverapi/calls/WSPostParticipantsCall.h"
#include "serverapi/calls/WSPostUsersCall.h"
#include "serverapi/calls/WSPutFolderCall.h"
#include "serverapi/calls/WSPutParticipantsCall.h"
#include "serverapi/calls/WsPostLogFile.h"

namespace {

using Tree = boost::property_tree::wptree;

// What a completion was called with, in order.
struct Outcomes {
  // A list rather than a flag, so that a completion that runs twice, or with a changing result,
  // shows up in the comparison.
  std::vector<bool> calls;
  ZEV::OneShotServerCall::Completion Record() {
    // The lambda keeps a pointer to this object, so the Outcomes must outlive the call's last
    // completion and must not be moved meanwhile.
    return [this](bool ok) { calls.push_back(ok); };
  }
};

// Reaches the server in two ways: the calls under test run through workspace_, while client_
// speaks to it directly to prepare data. Preparation therefore doesn't depend on the code being
// tested.
class AccountAndSharingCallsTest : public ZEVTest::CallFrameworkFixture {
 protected:
  void SetUp() override {
    // Filled in before the base SetUp runs, as server_ is used right after it. Bob is later
    // invited to a folder and removed again.
    options_.users.push_back({"bob@example.com", "bob-pw"});
    CallFrameworkFixture::SetUp();
    workspace_.reset(new ZEVTest::WorkspaceTestSession(session_));
    client_.reset(new ZEVRefTest::TestClient(*server_));
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
    // signed-in client_.
    ASSERT_FALSE(client_->SignIn(kUser, kPassword).empty());
  }
  void TearDown() override {
    // workspace_ was built on the base fixture's session_, so the fixture lets go of it before the
    // base tears down.
    workspace_.reset();
    CallFrameworkFixture::TearDown();
  }

  // Creates the folder directly below parent "0" and returns the id the server gave it. The id is
  // widened character by character, which holds for ASCII only. An answer without an id makes get
  // throw, which ends the test.
  std::wstring MakeFolder(const std::string& name) {
    const std::string id =
        client_->SendXml("POST", "/folders/", ZEVRefTest::Form({{"parentid", "0"}, {"name", name}}))
            .get<std::string>("folder.<xmlattr>.id");
    return std::wstring(id.begin(), id.end());
  }

  // Starts an asynchronous call and turns the main loop until its completion ran.
  template <class Call, class Start>
  std::vector<bool> RunAsync(const boost::shared_ptr<Call>& call, Outcomes& outcomes, Start start) {
    // `outcomes` must be the object whose Record() was given to `call`, and must still be empty.
    // With another object the loop would wait for an entry that never comes; with a used one it
    // would stop before this call had finished.
    start(*call);
    RunMainLoopUntil([&] { return !outcomes.calls.empty(); });
    return outcomes.calls;
  }

  // The folder information as the share window reads it.
  boost::shared_ptr<Tree> FolderInfo(const std::wstring& folder) {
    // Each use makes a new request, so the result shows the server's present state and not a copy
    // from an earlier step. After a failed call the pointer is null, which Participants checks
    // for.
    Outcomes outcomes;
    auto call = ZEV::WSGetFolderInfoCall::CreateInstance(workspace_, folder, outcomes.Record());
    EXPECT_EQ(std::vector<bool>{true},
              RunAsync(call, outcomes, [](ZEV::WSGetFolderInfoCall& c) { c.ExecuteCall(); }));
    return call->Response();
  }

  // The values stay as the text in the answer, so canWrite is compared with L"true" or L"false".
  struct Entry {
    std::wstring id;
    std::wstring canWrite;
    std::wstring message;
  };
  // The participant entries of the folder by e-mail.
  std::map<std::string, Entry> Participants(const std::wstring& folder) {
    // An unavailable answer gives an empty map. Email, id and canWrite must be present, or get
    // throws; a missing message reads the same as an empty one. If an address occurred twice, the
    // later entry would replace the earlier.
    std::map<std::string, Entry> out;
    const auto info = FolderInfo(folder);
    if (!info) {
      return out;
    }
    for (const auto& entry : info->get_child(L"folder.participantList.participants")) {
      const std::wstring email = entry.second.get<std::wstring>(L"email");
      out[std::string(email.begin(), email.end())] = {
          entry.second.get<std::wstring>(L"<xmlattr>.id"),
          entry.second.get<std::wstring>(L"canWrite"),
          entry.second.get<std::wstring>(L"message", L"")};
    }
    return out;
  }

  boost::shared_ptr<ZEVTest::WorkspaceTestSession> workspace_;
  std::unique_ptr<ZEVRefTest::TestClient> client_;
};

// Follows one folder through the share window's steps: invite, change a permission, switch the
// sign-in requirement, remove. The steps build on each other, as Bob must be invited with write
// access before his permission can drop. Each effect is read back with a separate folder
// information call instead of being taken from the changing call's own result.
TEST_F(AccountAndSharingCallsTest, ShareWindowInvitesChangesRequiresSignInAndRemoves) {
  const std::wstring folder = MakeFolder("Shared");
  {
    Outcomes outcomes;
    // A message with blanks and "&" must reach the server as one argument.
    auto invite = ZEV::WSPostParticipantsCall::CreateInstance(
        workspace_, folder, L"email=bob%40example.com&email=carol%40example.com", L"write",
        L"see this & that", outcomes.Record());
    // Comparing the whole list checks two things at once: the completion ran with true, and it ran
    // only once up to here.
    EXPECT_EQ(std::vector<bool>{true},
              RunAsync(invite, outcomes, [](ZEV::WSPostParticipantsCall& c) { c.ExecuteCall(); }));
    // Fatal, because the next line dereferences the response.
    ASSERT_TRUE(invite->Response());
    EXPECT_EQ(L"0", invite->Response()->get<std::wstring>(L"inviteParticipantsResponse.errorCode"));
  }
  {
    // An empty message ends the body with "&message=".
    Outcomes outcomes;
    auto invite = ZEV::WSPostParticipantsCall::CreateInstance(
        workspace_, folder, L"email=dan%40example.com", L"read", L"", outcomes.Record());
    EXPECT_EQ(std::vector<bool>{true},
              RunAsync(invite, outcomes, [](ZEV::WSPostParticipantsCall& c) { c.ExecuteCall(); }));
  }
  auto participants = Participants(folder);
  // The count is asserted before the entry is used, since operator[] would insert a blank entry
  // for a missing address. Dan's expected empty message would then match without his being there.
  ASSERT_EQ(1u, participants.count("dan@example.com"));
  EXPECT_EQ(L"", participants["dan@example.com"].message);
  EXPECT_EQ(L"false", participants["dan@example.com"].canWrite);
  ASSERT_EQ(1u, participants.count("bob@example.com"));
  ASSERT_EQ(1u, participants.count("carol@example.com"));
  EXPECT_EQ(L"true", participants["bob@example.com"].canWrite);
  EXPECT_EQ(L"see this & that", participants["bob@example.com"].message);
  EXPECT_EQ(L"shared", FolderInfo(folder)->get<std::wstring>(L"folder.type"));

  {
    Outcomes outcomes;
    // Bob was invited with "write", so the "false" read back below can only come from this change.
    auto change = ZEV::WSPutParticipantsCall::CreateInstance(
        workspace_, folder, L"email=bob%40example.com", L"read", outcomes.Record());
    EXPECT_EQ(std::vector<bool>{true},
              RunAsync(change, outcomes, [](ZEV::WSPutParticipantsCall& c) { c.ExecuteCall(); }));
  }
  // Should Bob be missing, operator[] supplies a blank entry, and its empty text still differs
  // from L"false".
  EXPECT_EQ(L"false", Participants(folder)["bob@example.com"].canWrite);

  // Sets the flag first and clears it second, so the second turn shows that the requirement can be
  // taken back and is not merely at its default.
  for (const bool requiresLogin : {true, false}) {
    Outcomes outcomes;
    auto put =
        ZEV::WSPutFolderCall::CreateInstance(workspace_, folder, requiresLogin, outcomes.Record());
    EXPECT_EQ(std::vector<bool>{true},
              RunAsync(put, outcomes, [](ZEV::WSPutFolderCall& c) { c.ExecuteCall(); }));
    // This call keeps no answer even on success, so the folder information has to show the effect.
    EXPECT_FALSE(put->Response());
    EXPECT_EQ(requiresLogin ? L"true" : L"false",
              FolderInfo(folder)->get<std::wstring>(L"folder.<xmlattr>.requireslogin"));
  }

  // By ID, and by e-mail address with the ID "0".
  const std::wstring bobID = Participants(folder)["bob@example.com"].id;
  // Each pair is address, then ID. In the first the address belongs to none of the people invited
  // here, so Bob's removal shows that the ID decides. In the second the ID "0" leaves the address
  // to pick Carol.
  const std::vector<std::pair<std::wstring, std::wstring>> removals = {
      {L"someone@else.example", bobID}, {L"carol@example.com", L"0"}};
  for (const auto& removal : removals) {
    Outcomes outcomes;
    auto remove = ZEV::WSDeleteParticipantsCall::CreateInstance(workspace_, folder, removal.first,
                                                                removal.second, outcomes.Record());
    EXPECT_EQ(
        std::vector<bool>{true},
        RunAsync(remove, outcomes, [](ZEV::WSDeleteParticipantsCall& c) { c.ExecuteCall(); }));
  }
  participants = Participants(folder);
  EXPECT_EQ(0u, participants.count("bob@example.com"));
  EXPECT_EQ(0u, participants.count("carol@example.com"));
}

// Provokes a refusal from four kinds of call and compares what each keeps. Invitation and
// permission change hold on to the server's document, so that its code and messages can be read;
// removal and folder information leave Response() null.
TEST_F(AccountAndSharingCallsTest, RefusalsKeepTheServersDocumentOnlyForInviteAndChange) {
  const std::wstring folder = MakeFolder("Team");
  struct Case {
    const char* what;
    // Creates and starts one call, then returns it as the common base type, so that a single loop
    // can handle the different call classes. The returned pointer also keeps the response readable
    // after the completion ran.
    std::function<boost::shared_ptr<ZEV::OneShotServerCall>(ZEV::OneShotServerCall::Completion)>
        start;
    const wchar_t* refusalRoot;  // null: nothing kept
  };
  const std::vector<Case> cases = {
      {"invitation of a bad address",
       [&](ZEV::OneShotServerCall::Completion done) {
         auto call = ZEV::WSPostParticipantsCall::CreateInstance(
             workspace_, folder, L"email=not-an-address", L"write", L"", std::move(done));
         call->ExecuteCall();
         return call;
       },
       L"inviteParticipantsResponse"},
      {"permission change of someone not invited",
       [&](ZEV::OneShotServerCall::Completion done) {
         // No invitation was sent for this folder before, so there is no permission to change.
         auto call = ZEV::WSPutParticipantsCall::CreateInstance(
             workspace_, folder, L"email=nobody%40example.com", L"read", std::move(done));
         call->ExecuteCall();
         return call;
       },
       L"updateParticipantPermissionsResponse"},
      {"removal of an unknown participant",
       [&](ZEV::OneShotServerCall::Completion done) {
         auto call = ZEV::WSDeleteParticipantsCall::CreateInstance(workspace_, folder, L"x@y.z",
                                                                   L"nosuchid", std::move(done));
         call->ExecuteCall();
         return call;
       },
       nullptr},
      {"information on an unknown folder",
       [&](ZEV::OneShotServerCall::Completion done) {
         auto call =
             ZEV::WSGetFolderInfoCall::CreateInstance(workspace_, L"nosuchfolder", std::move(done));
         call->ExecuteCall();
         return call;
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcomes outcomes;
    const auto call = c.start(outcomes.Record());
    RunMainLoopUntil([&] { return !outcomes.calls.empty(); });
    EXPECT_EQ(std::vector<bool>{false}, outcomes.calls);
    const auto kept = call->Response();
    if (c.refusalRoot == nullptr) {
      EXPECT_FALSE(kept);
      continue;
    }
    ASSERT_TRUE(kept);
    // Throws when the root element has another name, so the name is checked along with the
    // content.
    const Tree& refusal = kept->get_child(c.refusalRoot);
    // Both refusals are expected to carry the same code, although one concerns a bad address and
    // the other an unknown participant.
    EXPECT_EQ(L"16048", refusal.get<std::wstring>(L"errorCode"));
    EXPECT_FALSE(refusal.get<std::wstring>(L"message").empty());
    EXPECT_FALSE(refusal.get<std::wstring>(L"sysMessage").empty());
  }
}

// get without a default throws when the element is missing. The exception leaves the completion,
// and the call answers by running the completion a second time with false.
TEST_F(AccountAndSharingCallsTest, CompletionReadingAMissingElementRunsAgainWithFalse) {
  const std::wstring folder = MakeFolder("Plain");
  Outcomes outcomes;
  // Declared ahead of the lambda, which refers to it by reference and reads it only when the
  // completion runs, after the assignment. As the lambda holds no counted pointer, the call
  // doesn't keep itself alive.
  boost::shared_ptr<ZEV::WSGetFolderInfoCall> call;
  call = ZEV::WSGetFolderInfoCall::CreateInstance(workspace_, folder, [&](bool ok) {
    outcomes.calls.push_back(ok);
    // Only the first run reads the missing element; the second, with false, has to end without
    // throwing.
    if (ok) {
      call->Response()->get<std::wstring>(L"folder.noSuchElement");
    }
  });
  call->ExecuteCall();
  // The wait is satisfied by the first entry, yet two are expected, so the second run must already
  // have happened when the loop returns.
  RunMainLoopUntil([&] { return !outcomes.calls.empty(); });
  EXPECT_EQ((std::vector<bool>{true, false}), outcomes.calls);
  call.reset();
}

TEST_F(AccountAndSharingCallsTest, OnlyStatuses200To299AreSuccessesAndKeepTheAnswer) {
  // The outcomes as the framework delivers them: a status it lets through without an
  // exception (such as 304) is still a failure here.
  const std::vector<std::pair<unsigned, bool>> statuses = {
      {199, false}, {200, true}, {299, true}, {304, false}};
  for (const auto& status : statuses) {
    SCOPED_TRACE(status.first);
    // The answer is present for each status, so whether a call keeps it depends on the status
    // alone. OnCallComplete is invoked directly, with no request to the server.
    boost::shared_ptr<Tree> answer(new Tree);
    answer->put(L"folder.name", L"x");
    Outcomes info;
    auto infoCall = ZEV::WSGetFolderInfoCall::CreateInstance(workspace_, L"f", info.Record());
    infoCall->OnCallComplete(status.first, answer);
    EXPECT_EQ(std::vector<bool>{status.second}, info.calls);
    EXPECT_EQ(status.second, static_cast<bool>(infoCall->Response()));

    Outcomes users;
    auto usersCall = ZEV::WSGetUsersCall::CreateInstance(workspace_, users.Record());
    usersCall->OnCallComplete(status.first, answer);
    EXPECT_EQ(std::vector<bool>{status.second}, users.calls);
    EXPECT_EQ(status.second, static_cast<bool>(usersCall->Response()));

    // Calls that keep nothing report the same outcome.
    Outcomes put;
    auto putCall = ZEV::WSPutFolderCall::CreateInstance(workspace_, L"f", true, put.Record());
    putCall->OnCallComplete(status.first, answer);
    EXPECT_EQ(std::vector<bool>{status.second}, put.calls);
    EXPECT_FALSE(putCall->Response());
  }
}

TEST_F(AccountAndSharingCallsTest, UsersAndCompleteViewRunOnTheCallersThread) {
  // Gives the complete view a folder to report; its name is looked for at the end.
  MakeFolder("Projects");
  Outcomes users;
  auto usersCall = ZEV::WSGetUsersCall::CreateInstance(workspace_, users.Record());
  usersCall->ExecuteCall();
  // Checked straight after ExecuteCall without turning the main loop, which shows that the
  // completion ran before ExecuteCall returned.
  EXPECT_EQ(std::vector<bool>{true}, users.calls);
  ASSERT_TRUE(usersCall->Response());
  EXPECT_EQ(L"ada@example.com",
            usersCall->Response()->get<std::wstring>(L"usersA2Response.user.email"));
  // Tests only that the element is there; its value doesn't matter.
  EXPECT_TRUE(usersCall->Response()->get_child_optional(L"usersA2Response.user.upgradable"));

  Outcomes view;
  auto viewCall = ZEV::WSGetCompleteViewCall::CreateInstance(workspace_, view.Record());
  viewCall->ExecuteCall();
  EXPECT_EQ(std::vector<bool>{true}, view.calls);
  ASSERT_TRUE(viewCall->Response());
  // The path leads to the first folder element, so the new folder must be the first one listed.
  EXPECT_EQ(L"Projects", viewCall->Response()->get<std::wstring>(L"folder.folders.folder.name"));
}

// Runs both synchronous calls under each fault. An error status and a lost connection must look
// alike to the caller: one completion with false, and no response.
TEST_F(AccountAndSharingCallsTest, SynchronousFailuresReportFalseAndKeepNothing) {
  struct Case {
    const char* what;
    // Installs the fault. It is run inside the loop, not while the table is built, so that just
    // one fault is active at a time.
    std::function<void()> arrange;
  };
  const std::vector<Case> cases = {
      {"server error",
       [&] {
         ZEVRef::FaultInjector::Rule rule;
         rule.kind = ZEVRef::FaultInjector::Kind::kStatus;
         rule.status = 500;
         // Well above the two calls made under this fault, so that the rule isn't used up before
         // the second one.
         rule.count = 100;
         server_->Faults().Add(rule);
       }},
      {"connection dropped",
       [&] {
         ZEVRef::FaultInjector::Rule rule;
         rule.kind = ZEVRef::FaultInjector::Kind::kDrop;
         rule.bytes = 0;
         rule.count = 100;
         server_->Faults().Add(rule);
       }},
  };
  // Signed in first, so that the faults strike the calls themselves.
  Outcomes signIn;
  ZEV::WSGetUsersCall::CreateInstance(workspace_, signIn.Record())->ExecuteCall();
  ASSERT_EQ(std::vector<bool>{true}, signIn.calls);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    Outcomes users;
    auto usersCall = ZEV::WSGetUsersCall::CreateInstance(workspace_, users.Record());
    usersCall->ExecuteCall();
    EXPECT_EQ(std::vector<bool>{false}, users.calls);
    EXPECT_FALSE(usersCall->Response());
    Outcomes view;
    auto viewCall = ZEV::WSGetCompleteViewCall::CreateInstance(workspace_, view.Record());
    viewCall->ExecuteCall();
    EXPECT_EQ(std::vector<bool>{false}, view.calls);
    EXPECT_FALSE(viewCall->Response());
    // Without this the first fault would still be in force during the next case.
    server_->Faults().Clear();
  }
}

// Signs up three times against the live server. Success leaves the code at 0 and the message
// empty; a refusal must bring the server's own code and text.
TEST_F(AccountAndSharingCallsTest, SignUpReportsTheServersRefusal) {
  struct Case {
    const char* what;
    const wchar_t* email;
    const wchar_t* password;
    bool ok;
    std::int64_t code;
    bool hasMessage;
  };
  const std::vector<Case> cases = {
      {"new address", L"new@example.com", L"secret", true, 0, false},
      {"existing address", L"ada@example.com", L"secret", false, 16200, true},
      {"unusable password", L"other@example.com", L"", false, 16000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcomes outcomes;
    // Unlike the other calls created here, this one takes its completion in ExecuteCall and not on
    // creation.
    auto call =
        ZEV::WSPostUsersCall::CreateInstance(workspace_, L"New Person", c.email, c.password);
    call->ExecuteCall(outcomes.Record());
    RunMainLoopUntil([&] { return !outcomes.calls.empty(); });
    EXPECT_EQ(std::vector<bool>{c.ok}, outcomes.calls);
    EXPECT_EQ(c.code, call->ErrorCode());
    EXPECT_EQ(c.hasMessage, !call->ErrorMessage().empty());
    // That text is the fallback for refusals that can't be read, as the next test shows, so its
    // absence means that the server's document was understood.
    EXPECT_NE(ZEV::String::kServerNoAccessErrorMsg, call->ErrorMessage());
  }
  // The new account can sign in.
  ZEVRefTest::TestClient other(*server_);
  // Uses a separate client that has no token yet, so success rests on the new account's
  // credentials alone.
  EXPECT_FALSE(other.SignIn("new@example.com", "secret").empty());
}

// Feeds refusal documents to the call by hand. Message and code count only together: "taken"
// without a code is dropped, and the fallback text with code 0 takes its place. The same happens
// when the code is "abc" or the root element is another one.
TEST_F(AccountAndSharingCallsTest, SignUpRefusalDocumentsAreReadStrictly) {
  struct Case {
    const char* what;
    const wchar_t* document;  // null: no answer at all
    const wchar_t* message;
    std::int64_t code;
  };
  const std::vector<Case> cases = {
      {"message and code",
       L"<createUserResponse><errorCode>16200</errorCode>"
       L"<message>taken</message></createUserResponse>",
       L"taken", 16200},
      {"message without code", L"<createUserResponse><message>taken</message></createUserResponse>",
       ZEV::String::kServerNoAccessErrorMsg, 0},
      {"code that is no number",
       L"<createUserResponse><errorCode>abc</errorCode><message>m</message>"
       L"</createUserResponse>",
       ZEV::String::kServerNoAccessErrorMsg, 0},
      {"another document", L"<errorResponse><errorCode>1</errorCode></errorResponse>",
       ZEV::String::kServerNoAccessErrorMsg, 0},
      {"no answer", nullptr, L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcomes outcomes;
    // Without a call manager the call cannot start: it reports false at once, on this thread.
    auto call = ZEV::WSPostUsersCall::CreateInstance(nullptr, L"n", L"e", L"p");
    call->ExecuteCall(outcomes.Record());
    EXPECT_EQ(std::vector<bool>{false}, outcomes.calls);
    // Shows that the failed start set no message, so the text checked below comes from the outcome
    // delivered by hand.
    EXPECT_EQ(L"", call->ErrorMessage());

    // The outcomes as the framework delivers them.
    if (c.document != nullptr) {
      boost::shared_ptr<Tree> document(new Tree);
      std::wistringstream in(c.document);
      boost::property_tree::read_xml(in, *document);
      // Status 400 is a failure, so the document is read as a refusal.
      call->OnCallComplete(400, document);
    } else {
      // Here there is no document to misread, so the message stays empty and the fallback text is
      // not used.
      call->OnCallError(ZEV::IServerCallback::kNetworkNotAvailable, 0);
    }
    EXPECT_EQ(c.message, call->ErrorMessage());
    EXPECT_EQ(c.code, call->ErrorCode());
  }
}

// Puts two secrets into the report text, one after "token=" and one after "password:", and
// inspects what arrived at the server. What counts is the stored report, not what the call says
// about itself.
TEST_F(AccountAndSharingCallsTest, ProblemReportSendsNoLogAndNoSecrets) {
  Outcomes outcomes;
  auto call = ZEV::WsPostLogFile::CreateInstance(
      workspace_, L"ada@example.com", L"Sync stopped. token=abc123def and password: hunter2");
  call->ExecuteCall(outcomes.Record());
  RunMainLoopUntil([&] { return !outcomes.calls.empty(); });
  EXPECT_EQ(std::vector<bool>{true}, outcomes.calls);
  const auto reports = server_->ProblemReports();
  // Fatal, because the checks below index the first report.
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("ada@example.com", reports[0].email);
  // The harmless part of the text has to survive, so dropping the whole message would not pass.
  EXPECT_NE(std::string::npos, reports[0].message.find("Sync stopped."));
  EXPECT_EQ(std::string::npos, reports[0].message.find("abc123def"));
  EXPECT_EQ(std::string::npos, reports[0].message.find("hunter2"));
  // Compared in full, so log text added to this field would fail the test.
  EXPECT_EQ("xxxxx", reports[0].logfile);
}

}  // namespace
