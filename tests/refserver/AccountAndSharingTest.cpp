// ctest-label: component
// Sign-in modes, single sign-on, accounts, options, reports and sharing.

#include <gtest/gtest.h>

#include "RefServer.h"
#include "TestClient.h"

namespace {

using namespace ZEVRefTest;

// Each test gets a server of its own in the same process and a client signed in as Ann. Tests that
// act as somebody without an account clear the token first.
class AccountAndSharingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEVRef::RefServerOptions options;
    options.users = {{"ann@example.com", "pw"}};
    // Ann is in both lists and so can sign in either way, while the second account exists only
    // here and has no password.
    options.samlUsers = {{"ann@example.com", "ann-assertion"}, {"sso@example.com", "only-sso"}};
    server_ = std::make_unique<ZEVRef::RefServer>(options);
    server_->Start();
    client_ = std::make_unique<TestClient>(*server_);
    // SignIn answers an empty token on failure. The fatal assertion in SetUp keeps the test body
    // from running without a session.
    ASSERT_FALSE(client_->SignIn("ann@example.com", "pw").empty());
  }

  // The client is made from the server, so it is declared second and destroyed first.
  std::unique_ptr<ZEVRef::RefServer> server_;
  std::unique_ptr<TestClient> client_;
};

std::vector<std::string> Modes(const Tree& answer) {
  std::vector<std::string> modes;
  // A missing list reads as no modes; the default must outlive the loop.
  const Tree none;
  for (const auto& mode : answer.get_child("userAuthModesResponse.authModes", none)) {
    modes.push_back(mode.second.data());
  }
  return modes;
}

TEST_F(AccountAndSharingTest, SignInModesAndSingleSignOnToken) {
  // The modes are compared as a list, so their order counts: the password mode comes before single
  // sign-on.
  EXPECT_EQ(Modes(client_->GetXml("/users/auth-modes", "email=ann%40example.com")),
            (std::vector<std::string>{"MANUAL", "SAML"}));
  EXPECT_EQ(Modes(client_->GetXml("/users/auth-modes", "email=sso%40example.com")),
            (std::vector<std::string>{"SAML"}));
  // Get is used instead of GetXml because the refusal's status matters here as much as its body.
  auto unknown = client_->Get("/users/auth-modes", "email=nobody%40example.com");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 500);
  const Tree refusal = ParseXml(unknown->body);
  EXPECT_EQ(refusal.get<int>("userAuthModesResponse.errorCode", 0), 6025);
  EXPECT_FALSE(refusal.get<std::string>("userAuthModesResponse.message", "").empty());

  EXPECT_FALSE(
      client_->GetXml("/users/ssotoken").get<std::string>("ssoTokenResponse.ssoToken", "").empty());
  // A single-sign-on-only account has no password to sign in with.
  client_->Http().set_basic_auth("sso@example.com", "");
  auto noPassword = client_->Get("/users/logintoken");
  ASSERT_TRUE(noPassword);
  EXPECT_EQ(noPassword->status, 401);
}

TEST_F(AccountAndSharingTest, SignUpCreatesAnAccountOnce) {
  // Somebody who signs up has no account yet, so the request has to work without the token that
  // SetUp obtained.
  client_->SetToken("");
  const std::string form =
      Form({{"name", "Carl"}, {"email", "carl@example.com"}, {"password", "carl-pw"}});
  auto created = client_->Send("POST", "/a2/users", form);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->status, 200);
  // The same form a second time is a conflict and must not replace the account. The sign-in
  // further down shows that the first one still works.
  auto again = client_->Send("POST", "/a2/users", form);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 409);
  const Tree refusal = ParseXml(again->body);
  EXPECT_NE(refusal.get<int>("createUserResponse.errorCode", 0), 0);
  EXPECT_FALSE(refusal.get<std::string>("createUserResponse.message", "").empty());
  auto badAddress = client_->Send(
      "POST", "/a2/users", Form({{"name", "X"}, {"email", "no-at-sign"}, {"password", "p"}}));
  ASSERT_TRUE(badAddress);
  EXPECT_EQ(badAddress->status, 400);

  // From here on the client acts as Carl, so the user data requested next is his and no longer
  // Ann's.
  ASSERT_FALSE(client_->SignIn("carl@example.com", "carl-pw").empty());
  const Tree user = client_->GetXml("/a2/users");
  EXPECT_EQ(user.get<std::string>("usersA2Response.user.email", ""), "carl@example.com");
  EXPECT_EQ(user.get<std::string>("usersA2Response.user.upgradable", ""), "true");
  // A new account can be upgraded and has no policy entries.
  EXPECT_FALSE(user.get_child_optional("usersA2Response.user.policies.entry"));
}

TEST_F(AccountAndSharingTest, OptionsReportLinksLimitsPoliciesAndUpdates) {
  const Tree links = client_->GetXml("/system/links");
  // The number of links is fixed, so adding or removing one on the server has to be matched here.
  EXPECT_EQ(links.get_child("systemLinksResponse.systemLinks").size(), 9u);
  // The limits are read, changed in one field and written back as a whole, so the others keep
  // their defaults, such as the 255 checked below.
  ZEVRef::ServerLimits limits = server_->Limits();
  limits.maxFileSize = 12345;
  server_->SetLimits(limits);
  // The repeated parameter asks for two groups in one request. The group requested as wsLimits
  // comes back under the name workspaceLimits.
  const Tree settings = client_->GetXml("/workspace/settings", "type=wsLimits&type=userLimits");
  EXPECT_EQ(settings.get<std::string>("settingsResponse.userLimits.maxFileSize", ""), "12345");
  EXPECT_EQ(settings.get<std::string>("settingsResponse.workspaceLimits.maxFileNameLength", ""),
            "255");
  EXPECT_TRUE(client_->GetXml("/policies").get_child_optional("getPoliciesResponse.policies"));
  ZEVRef::UpdateManifest manifest;
  manifest.newestVersion = "2.0.0";
  manifest.forceUpdate = true;
  server_->SetUpdateManifest(manifest);
  // The update check has to answer without a session.
  client_->SetToken("");
  const Tree update =
      client_->GetXml("/system/updates", "licenseKey=tarnwick&currentVersion=1.0.0");
  EXPECT_EQ(update.get<std::string>("updateInfo.newestVersion", ""), "2.0.0");
  EXPECT_EQ(update.get<std::string>("updateInfo.forceUpdate", ""), "true");
  EXPECT_TRUE(update.get_child_optional("updateInfo.whatsNewURL"));
}

TEST_F(AccountAndSharingTest, StatisticsAndProblemReportsAreKept) {
  const std::string line =
      "{\"Vers\":1,\"WSID\":1001,\"RecentSyncs\":0,\"ERRORCYCLES\":0,\"CleanCycles\":0}";
  auto posted =
      client_->Send("POST", "/system/statistics", line, {{"Content-Type", "application/json"}});
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  // A body that is not JSON is refused and must not be stored: the list checked next holds only
  // the first report, byte for byte as it was sent.
  auto bad = client_->Send("POST", "/system/statistics", "not json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(server_->StatisticsReports(), std::vector<std::string>{line});

  client_->SendXml(
      "POST", "/system/logging",
      Form({{"email", "ann@example.com"}, {"message", "it broke"}, {"logfile", "xxxxx"}}));
  ASSERT_EQ(server_->ProblemReports().size(), 1u);
  EXPECT_EQ(server_->ProblemReports()[0].message, "it broke");
}

TEST_F(AccountAndSharingTest, ParticipantsAreInvitedChangedAndRemoved) {
  // Bob gets an account before he is invited and Dan never does. That difference decides which
  // workspace id each of them shows below.
  server_->AddUser("bob@example.com", "bobpw");
  // The id is an attribute of the folder element, which the property tree keeps under "<xmlattr>".
  // Without a default, get throws if it is missing, so the test ends here instead of going on with
  // a broken path.
  const std::string folder =
      client_->SendXml("POST", "/folders/", Form({{"parentid", "0"}, {"name", "Shared"}}))
          .get<std::string>("folder.<xmlattr>.id");
  const std::string path = "/folders/" + folder + "/participants";
  // One request invites two people by repeating the email field. The message needs encoding
  // because its '&' would otherwise start a new field.
  client_->SendXml("POST", path,
                   "email=bob%40example.com&email=dan%40example.com&permission=write&message=" +
                       Encode("see this & that"));

  Tree info = client_->GetXml("/folders/" + folder);
  EXPECT_EQ(info.get<std::string>("folder.type", ""), "shared");
  EXPECT_EQ(info.get<std::string>("folder.canBeShared", ""), "true");
  EXPECT_EQ(info.get<std::string>("folder.<xmlattr>.requireslogin", ""), "false");
  // This refers into info, which is assigned again further down, so it must not be used after
  // that.
  const Tree& participants = info.get_child("folder.participantList.participants");
  // Ann as the owner counts as a participant too, next to Bob and Dan.
  ASSERT_EQ(participants.size(), 3u);
  std::string bobId;
  // The loop recognises each participant by its content and does not rely on their order. What is
  // neither Ann nor Bob has to be Dan, who has no account and shows workspace id 0.
  for (const auto& entry : participants) {
    const Tree& p = entry.second;
    if (p.get<std::string>("self") == "true") {
      EXPECT_EQ(p.get<std::string>("participantWorkspaceId"),
                info.get<std::string>("folder.ownedByWorkspace"));
    } else if (p.get<std::string>("email") == "bob@example.com") {
      bobId = p.get<std::string>("<xmlattr>.id");
      EXPECT_EQ(p.get<std::string>("canWrite"), "true");
      EXPECT_NE(p.get<std::string>("participantWorkspaceId"), "0");  // a registered account
    } else {
      EXPECT_EQ(p.get<std::string>("participantWorkspaceId"), "0");
    }
  }
  // With an empty id the DELETE below would address the wrong path, so the test stops here if Bob
  // was not found.
  ASSERT_FALSE(bobId.empty());

  client_->SendXml("PUT", path, "email=bob%40example.com&permission=read");
  // Changing the permission of somebody who was never invited is an error and must not add them;
  // the count after the removals would show an extra participant.
  auto unknown = client_->Send("PUT", path, "email=eve%40example.com&permission=read");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 400);
  const Tree refusal = ParseXml(unknown->body);
  EXPECT_EQ(refusal.get<int>("updateParticipantPermissionsResponse.errorCode", 0), 16048);
  EXPECT_FALSE(
      refusal.get<std::string>("updateParticipantPermissionsResponse.sysMessage", "").empty());

  // The owner cannot invite herself. The call answers with the same code as the unknown
  // participant above, but in the element of the invitation.
  auto self = client_->Send("POST", path, "email=ann%40example.com&permission=read&message=");
  ASSERT_TRUE(self);
  EXPECT_EQ(ParseXml(self->body).get<int>("inviteParticipantsResponse.errorCode", 0), 16048);

  // Bob is removed by his participant id, Dan by a 0 in the path and his address in the body.
  client_->SendXml("DELETE", path + "/" + bobId, "");
  client_->SendXml("DELETE", path + "/0", "email=dan%40example.com");
  client_->SendXml("PUT", "/folders/" + folder, "requiresLogin=true");
  info = client_->GetXml("/folders/" + folder);
  // With only the owner left the folder counts as private again, although it was shared before.
  // The separate participants call has to agree with the count in the folder data.
  EXPECT_EQ(info.get_child("folder.participantList.participants").size(), 1u);
  EXPECT_EQ(info.get<std::string>("folder.type", ""), "private");
  EXPECT_EQ(info.get<std::string>("folder.<xmlattr>.requireslogin", ""), "true");
  EXPECT_EQ(client_->GetXml(path).get_child("participantsResponse.participants").size(), 1u);
}

TEST_F(AccountAndSharingTest, SharingRefusalsAndCannotShareReasonsOnRequest) {
  const std::string folder =
      client_->SendXml("POST", "/folders/", Form({{"parentid", "0"}, {"name", "Big"}}))
          .get<std::string>("folder.<xmlattr>.id");
  const std::string path = "/folders/" + folder + "/participants";
  const std::string invite = "email=bob%40example.com&permission=read&message=";

  // A status fault with an error element answers in the call's own element; without a
  // sysMessage none is sent.
  auto added = client_->Http().Post("/_test/faults",
                                    "kind=status&status=403&method=POST&count=1&path=" + path +
                                        "&errorCode=16159&message=policy&sysMessage=sys",
                                    "application/x-www-form-urlencoded");
  ASSERT_TRUE(added);
  ASSERT_EQ(added->status, 200) << added->body;
  // The first fault was added over HTTP, this one goes in directly, so both ways are covered. Each
  // is bound to one method and a count of 1, so the POST and the PUT below use up one rule each
  // and neither takes the other's.
  ZEVRef::FaultInjector::Rule rule = ZEVRef::FaultInjector::Rule::Status(path, 400, 1, "PUT");
  rule.errorCode = "16048";
  rule.message = "shown";
  server_->Faults().Add(rule);
  struct Row {
    const char* method;
    const char* root;
    int status, code;
    const char* message;
    const char* sysMessage;  // null: absent
  };
  for (const Row& row :
       {Row{"POST", "inviteParticipantsResponse", 403, 16159, "policy", "sys"},
        Row{"PUT", "updateParticipantPermissionsResponse", 400, 16048, "shown", nullptr}}) {
    // The same body serves both methods, since the injected fault decides the answer.
    auto refused = client_->Send(row.method, path, invite);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, row.status);
    const Tree answer = ParseXml(refused->body);
    const std::string root = row.root;
    EXPECT_EQ(answer.get<int>(root + ".errorCode", 0), row.code);
    EXPECT_EQ(answer.get<std::string>(root + ".message", ""), row.message);
    // The substitute text tells a missing element from one that is there but empty; a plain
    // default of "" would hide the difference.
    EXPECT_EQ(answer.get_optional<std::string>(root + ".sysMessage").get_value_or("(none)"),
              row.sysMessage ? row.sysMessage : "(none)");
  }
  // A status other than 500 or 502 needs an error element.
  EXPECT_THROW(server_->Faults().Add(ZEVRef::FaultInjector::Rule::Status(path, 403, 1)),
               std::invalid_argument);

  auto set =
      client_->Http().Post("/_test/cannot-share", "folder=" + folder + "&code=16001&code=16173",
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(set);
  ASSERT_EQ(set->status, 200) << set->body;
  Tree info = client_->GetXml("/folders/" + folder);
  EXPECT_EQ(info.get<std::string>("folder.canBeShared", ""), "false");
  std::vector<int> codes;
  for (const auto& reason : info.get_child("folder.cannotShareReasons")) {
    codes.push_back(reason.second.get<int>("code"));
  }
  // Both reasons come back in the order in which they were set.
  EXPECT_EQ(codes, (std::vector<int>{16001, 16173}));
  // An empty list takes the reasons away, and the folder can be shared again.
  server_->SetCannotShareReasons(folder, {});
  info = client_->GetXml("/folders/" + folder);
  EXPECT_EQ(info.get<std::string>("folder.canBeShared", ""), "true");
  // get_child throws when the element is missing, so this also checks that an empty list of
  // reasons is still sent.
  EXPECT_TRUE(info.get_child("folder.cannotShareReasons").empty());
}

}  // namespace
