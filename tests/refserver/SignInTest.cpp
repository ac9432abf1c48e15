// ctest-label: component
// Signing in, tokens and the workspace snapshot over real HTTP.

#include <gtest/gtest.h>

#include "RefServer.h"
#include "TestClient.h"

namespace {

using ZEVRefTest::ParseXml;
using ZEVRefTest::TestClient;

// Signs in over HTTP to a fresh server with one account and checks the answer to each kind of
// credential. A password goes as basic authentication to /users/logintoken and yields a token that
// opens the workspace; single sign-on posts an XML document instead. The fixture holds just the
// server, and each test makes its own client, since credentials and tokens are state of the
// client. Failed sign-ins answer with an authenticationResponse document, refused tokens with an
// errorResponse.
class SignInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEVRef::RefServerOptions options;
    options.users = {{"ann@example.com", "secret-1"}};
    server_ = std::make_unique<ZEVRef::RefServer>(options);
    server_->Start();
  }

  std::unique_ptr<ZEVRef::RefServer> server_;
};

TEST_F(SignInTest, PasswordSignInGivesATokenThatReadsTheWorkspace) {
  TestClient client(*server_);
  const std::string token = client.SignIn("ann@example.com", "secret-1");
  // One hex digit carries 4 bits, so 128 bits need 128 / 4 = 32 characters.
  ASSERT_GE(token.size(), 32u);  // at least 128 random bits as hex

  const auto snapshot = client.GetXml("/workspace");
  EXPECT_FALSE(snapshot.get<std::string>("workspace.<xmlattr>.id", "").empty());
  // The account has stored nothing yet, so revision 1 and usage 0 are the starting values.
  EXPECT_EQ(snapshot.get<std::string>("workspace.<xmlattr>.revision", ""), "1");
  EXPECT_EQ(snapshot.get<std::string>("workspace.currentUsage", ""), "0");
  EXPECT_EQ(snapshot.get<std::string>("workspace.syncInterval", ""), "120");
  // These checks ask only whether the elements exist: even an empty workspace must list files and
  // folders.
  EXPECT_TRUE(snapshot.get_child_optional("workspace.storageQuota"));
  EXPECT_TRUE(snapshot.get_child_optional("workspace.files"));
  EXPECT_TRUE(snapshot.get_child_optional("workspace.folders"));
}

TEST_F(SignInTest, AddressIsMatchedWithoutRegardToCase) {
  TestClient client(*server_);
  EXPECT_FALSE(client.SignIn("ANN@Example.com", "secret-1").empty());
}

TEST_F(SignInTest, WrongCredentialsAreRefusedWithTheSignInErrorDocument) {
  TestClient client(*server_);
  struct Case {
    const char* email;
    const char* password;
  };
  // A wrong password, an unknown address with a password valid for Ann, and an empty password. All
  // three must get the same status and error code, so these do not tell whether the account
  // exists.
  for (const Case& c : {Case{"ann@example.com", "wrong"}, Case{"bob@example.com", "secret-1"},
                        Case{"ann@example.com", ""}}) {
    client.Http().set_basic_auth(c.email, c.password);
    auto result = client.Get("/users/logintoken");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 401) << c.email << " " << c.password;
    const auto answer = ParseXml(result->body);
    EXPECT_EQ(answer.get<int>("authenticationResponse.errorCode", 0), 80024);
    EXPECT_FALSE(answer.get<std::string>("authenticationResponse.message", "").empty());
  }
  // No credentials at all.
  client.Http().set_basic_auth("", "");
  auto result = client.Http().Get("/zqi/users/logintoken");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 401);
}

// A password that matched once is remembered, so that requests carrying it skip the slow hash:
// what was remembered must never let through another password, nor one the account replaced.
TEST_F(SignInTest, RememberedPasswordChecksFollowTheAccountsPassword) {
  TestClient client(*server_);
  auto status = [&](const char* password) {
    client.Http().set_basic_auth("ann@example.com", password);
    auto result = client.Get("/users/logintoken");
    // With no HTTP answer the lambda gives -1, which equals no expected status, so a lost
    // connection fails the step.
    return result ? result->status : -1;
  };
  struct Step {
    const char* newPassword;  // set before the step's checks; null: unchanged
    const char* password;
    int expected;
  };
  // The order of the steps matters. The first two let secret-1 match twice, so it can be
  // remembered; step four changes the password to secret-2, and secret-1 must now fail. Steps five
  // and six do the same for secret-2, and step seven goes back to secret-1, after which the
  // remembered secret-2 must fail in turn.
  for (const Step& step : {Step{nullptr, "secret-1", 200}, Step{nullptr, "secret-1", 200},
                           Step{nullptr, "secret-2", 401}, Step{"secret-2", "secret-1", 401},
                           Step{nullptr, "secret-2", 200}, Step{nullptr, "secret-2", 200},
                           Step{"secret-1", "secret-2", 401}, Step{nullptr, "secret-1", 200}}) {
    if (step.newPassword != nullptr) {
      // For an address that already exists, AddUser replaces the password.
      server_->AddUser("ann@example.com", step.newPassword);
    }
    EXPECT_EQ(status(step.password), step.expected)
        << step.password << " after " << (step.newPassword ? step.newPassword : "-");
  }
}

TEST_F(SignInTest, MissingUnknownAndExpiredTokensGet401) {
  TestClient client(*server_);
  // An empty token and one of plausible length that was never issued must be refused alike.
  for (const std::string token : {"", "0123456789abcdef0123456789abcdef"}) {
    client.SetToken(token);
    auto result = client.Get("/workspace");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 401) << token;
    EXPECT_FALSE(ParseXml(result->body).get<std::string>("errorResponse.txnId", "").empty());
  }

  ASSERT_FALSE(client.SignIn("ann@example.com", "secret-1").empty());
  // Expires a token that was good until now, so the 401 below comes from its age and not from a
  // bad sign-in.
  server_->ExpireAllTokens();
  auto expired = client.Get("/workspace");
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->status, 401);

  // A token made with a zero lifetime is expired from the start.
  server_->SetTokenLifetime(0);
  // The sign-in itself still succeeds and returns a token; only its use is refused.
  ASSERT_FALSE(client.SignIn("ann@example.com", "secret-1").empty());
  auto shortLived = client.Get("/workspace");
  ASSERT_TRUE(shortLived);
  EXPECT_EQ(shortLived->status, 401);

  // A new sign-in with a normal lifetime works again.
  server_->SetTokenLifetime(3600);
  ASSERT_FALSE(client.SignIn("ann@example.com", "secret-1").empty());
  auto fresh = client.Get("/workspace");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->status, 200);
}

TEST_F(SignInTest, RefusedAssertionsGet420WithTheirErrorCode) {
  // The assertion registered here equals the one in the body below, so the refusals in the loop
  // come from the code set through the test endpoint.
  server_->EnableSingleSignOn("sso@example.com", "assertion-1");
  TestClient client(*server_);
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><loginSamlInput><email><![CDATA["
      "sso@example.com]]></email><samlData><![CDATA[assertion-1]]></samlData></loginSamlInput>";
  httplib::Client local(server_->BaseUrl());
  for (const int code : {16342, 6315}) {
    auto set =
        local.Post("/_test/saml-refusal", "email=sso%40example.com&code=" + std::to_string(code),
                   "application/x-www-form-urlencoded");
    ASSERT_TRUE(set);
    ASSERT_EQ(set->status, 200);
    auto refused = client.Send("POST", "/users/login-saml", body);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 420);
    const auto answer = ParseXml(refused->body);
    EXPECT_EQ(answer.get<int>("authenticationResponse.errorCode", 0), code);
    EXPECT_FALSE(answer.get<std::string>("authenticationResponse.message", "").empty());
    // A refused answer must carry no token beside its error code.
    EXPECT_FALSE(answer.get_child_optional("authenticationResponse.authToken"));
  }
  // Code 0 lifts the refusal. The unchanged body is then accepted, which shows that it was not the
  // cause of the 420 answers.
  server_->SetSamlRefusal("sso@example.com", 0);
  auto accepted = client.Send("POST", "/users/login-saml", body);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->status, 200);
}

TEST_F(SignInTest, TokensAreDistinctPerSignIn) {
  TestClient client(*server_);
  const std::string first = client.SignIn("ann@example.com", "secret-1");
  // Same account, same password, same client: a token derived from the credentials alone would
  // repeat here.
  const std::string second = client.SignIn("ann@example.com", "secret-1");
  EXPECT_NE(first, second);
}

}  // namespace
