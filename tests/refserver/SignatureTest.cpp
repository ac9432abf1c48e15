// ctest-label: component
// The request signature over HTTP: accepted, refused, and the clock correction it allows.

#include <gtest/gtest.h>

#include <chrono>

#include "RefServer.h"
#include "TestClient.h"
#include "TestUploads.h"

namespace {

using namespace ZEVRefTest;

// Sends signed, wrongly signed and unsigned requests and checks the code of each refusal: 12001
// for a signature over another text, 12000 for a wrong clock, 12002 for a missing signature that
// was demanded. The clock tests take the server's time from the txnId in the error document and
// compare it with local milliseconds. Clock offsets and signing switches are state of the client
// and the server, which the fixture makes anew for each test.
std::int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class SignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEVRef::RefServerOptions options;
    options.users = {{"ann@example.com", "pw"}};
    server_ = std::make_unique<ZEVRef::RefServer>(options);
    server_->Start();
    client_ = std::make_unique<TestClient>(*server_);
    ASSERT_FALSE(client_->SignIn("ann@example.com", "pw").empty());
  }

  std::unique_ptr<ZEVRef::RefServer> server_;
  std::unique_ptr<TestClient> client_;
};

TEST_F(SignatureTest, BadSignatureIsRefusedWithoutTheClockCode) {
  // Sent by hand so that the signature alone is wrong: the token is real and the clock is right,
  // but the signed text names another path.
  auto result = client_->Http().Get(
      "/zqi/workspace", httplib::Headers{{"X-Auth-Token", client_->Token()},
                                         {"X-Zqi-Signature", client_->Sign("GET/elsewhere")}});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 403);
  EXPECT_EQ(ParseXml(result->body).get<int>("errorResponse.errorCode", 0), 12001);
}

TEST_F(SignatureTest, WrongClockGets12000AndATxnIdThatCorrectsIt) {
  client_->SetClockOffset(-3600);
  auto refused = client_->Get("/workspace");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  const Tree answer = ParseXml(refused->body);
  EXPECT_EQ(answer.get<int>("errorResponse.errorCode", 0), 12000);
  const std::string txnId = answer.get<std::string>("errorResponse.txnId", "");
  // With fewer than 12 characters the subtraction below would wrap around and substr would throw.
  ASSERT_GE(txnId.size(), 12u);
  // The last 12 characters are the server's time in milliseconds, in hex: "0000000003e8" would
  // read as 1000.
  const std::int64_t serverMillis = std::stoll(txnId.substr(txnId.size() - 12), nullptr, 16);
  EXPECT_LT(std::llabs(serverMillis - NowMillis()), 5000);

  // The agent's correction: offset = server seconds - local seconds.
  client_->SetClockOffset(serverMillis / 1000 - NowMillis() / 1000);
  // Client and server share one machine clock here, so the correction comes out near 0 and takes
  // the place of the -3600 set above.
  auto accepted = client_->Get("/workspace");
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->status, 200);
}

TEST_F(SignatureTest, ServerClockOffsetRefusesAgentsOnTheRealTime) {
  server_->SetClockOffset(7200, 60);
  auto refused = client_->Get("/workspace");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  const Tree answer = ParseXml(refused->body);
  EXPECT_EQ(answer.get<int>("errorResponse.errorCode", 0), 12000);
  const std::string txnId = answer.get<std::string>("errorResponse.txnId", "");
  const std::int64_t serverMillis = std::stoll(txnId.substr(txnId.size() - 12), nullptr, 16);
  // The server runs 7200 s ahead, which is 7,200,000 ms. Taking that off leaves about 0, with 5 s
  // allowed for the request.
  EXPECT_LT(std::llabs(serverMillis - NowMillis() - 7200 * 1000), 5000);
}

TEST_F(SignatureTest, UnsignedRequestsPassUnlessSignaturesAreDemanded) {
  client_->SetSigning(false);
  auto plain = client_->Get("/workspace");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->status, 200);

  // The parameter demands a signature by being there, even with an empty value, and for this one
  // request.
  auto demanded = client_->Get("/workspace", "requireApiSecurity=");
  ASSERT_TRUE(demanded);
  EXPECT_EQ(demanded->status, 403);
  EXPECT_EQ(ParseXml(demanded->body).get<int>("errorResponse.errorCode", 0), 12002);

  // Now the server demands it of all requests, so the plain call that got 200 above is refused.
  server_->SetEnforceSignature(true);
  auto enforced = client_->Get("/workspace");
  ASSERT_TRUE(enforced);
  EXPECT_EQ(enforced->status, 403);
  client_->SetSigning(true);
  auto signedRequest = client_->Get("/workspace", "requireApiSecurity=");
  ASSERT_TRUE(signedRequest);
  EXPECT_EQ(signedRequest->status, 200);
}

TEST_F(SignatureTest, EveryRouteFamilyChecksTheSignature) {
  server_->SetEnforceSignature(true);
  // Signed: the whole upload road works, the transfer host signed over an empty path.
  const Tree file = UploadNewFile(*client_, "0", "s.txt", "signed");
  EXPECT_EQ(file.get<std::string>("name", ""), "s.txt");

  const UploadSlot slot = StartUpload(*client_, "0", "t.txt", 1);
  // The status address is absolute and begins with the base URL, so cutting off that length leaves
  // the path the client needs.
  auto wrongText =
      client_->Http().Get(slot.statusUrl.substr(server_->BaseUrl().size()),
                          httplib::Headers{{"X-Zqi-Signature", client_->Sign("GET/status")}});
  ASSERT_TRUE(wrongText);
  EXPECT_EQ(wrongText->status, 403);

  client_->SetSigning(false);
  for (const char* path : {"/system/links", "/users/auth-modes", "/workspace"}) {
    auto result = client_->Get(path, "email=ann%40example.com");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 403) << path;
  }
  // The credentials are correct, so the 403 can come only from the missing signature.
  client_->Http().set_basic_auth("ann@example.com", "pw");
  auto login = client_->Get("/users/logintoken");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 403);
}

}  // namespace
