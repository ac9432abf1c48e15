// ctest-label: component
// Request bodies: form bodies up to the limit, raw documents read as they are, bodies over the
// limit or without an account refused before they are read.

#include <gtest/gtest.h>

#include "RawConnection.h"
#include "RefServer.h"
#include "TestClient.h"

namespace {

using namespace ZEVRefTest;

class RequestBodiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEVRef::RefServerOptions options;
    options.users = {{"ann@example.com", "pw"}};
    options.maxBodyBytes = 1 << 20;
    server_ = std::make_unique<ZEVRef::RefServer>(options);
    server_->Start();
    client_ = std::make_unique<TestClient>(*server_);
    ASSERT_FALSE(client_->SignIn("ann@example.com", "pw").empty());
  }

  std::unique_ptr<ZEVRef::RefServer> server_;
  std::unique_ptr<TestClient> client_;
};

TEST_F(RequestBodiesTest, LongFormBodiesAreAcceptedUpToTheLimit) {
  const std::string message(100 * 1024, 'm');
  client_->SendXml("POST", "/system/logging",
                   Form({{"email", "ann@example.com"}, {"message", message}, {"logfile", "x"}}));
  ASSERT_EQ(server_->ProblemReports().size(), 1u);
  EXPECT_EQ(server_->ProblemReports()[0].message, message);

  // Refused from its declared length: the server may close the connection before the client has
  // sent the whole body, and then the client never reads the 413.
  auto tooLarge =
      client_->Send("POST", "/system/logging", Form({{"message", std::string(2 << 20, 'm')}}));
  if (tooLarge) {
    EXPECT_EQ(tooLarge->status, 413);
  }
  EXPECT_EQ(server_->ProblemReports().size(), 1u);
}

TEST_F(RequestBodiesTest, RawBodiesAreReadAsTheyAre) {
  const std::string line = "{\"Vers\":1,\"Note\":\"50% done, %zz and + stay\"}";
  client_->SetToken("");
  auto posted =
      client_->Send("POST", "/system/statistics", line, {{"Content-Type", "application/json"}});
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200) << posted->body;
  EXPECT_EQ(server_->StatisticsReports(), std::vector<std::string>{line});

  // A sign-in document with a "%" in it is parsed as XML, not as a form.
  server_->EnableSingleSignOn("sso@example.com", "100%assertion");
  auto signedIn = client_->Send(
      "POST", "/users/login-saml",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><loginSamlInput><email><![CDATA[sso@example.com]]>"
      "</email><samlData><![CDATA[100%assertion]]></samlData></loginSamlInput>");
  ASSERT_TRUE(signedIn);
  EXPECT_EQ(signedIn->status, 200) << signedIn->body;
}

TEST_F(RequestBodiesTest, BodiesAreRefusedBeforeTheyAreRead) {
  // A declared length over the limit: 413 before a byte of the body.
  {
    RawConnection connection(server_->Port());
    ASSERT_TRUE(
        connection.Send("POST /zqi/system/logging HTTP/1.1\r\nHost: x\r\n"
                        "X-Auth-Token: " +
                        client_->Token() + "\r\nContent-Length: 1073741824\r\n\r\n"));
    const std::string answer = connection.ReadUntilClosed(std::chrono::seconds(30));
    EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 413"), 0) << answer;
  }
  // No account: 401 while the body is still on its way, and the connection ends.
  for (const std::string path : {"/zqi/folders/", "/zqi/files/data", "/zqi/system/logging"}) {
    RawConnection connection(server_->Port());
    ASSERT_TRUE(connection.Send("POST " + path +
                                " HTTP/1.1\r\nHost: x\r\n"
                                "X-Auth-Token: NoSuchToken\r\nContent-Length: 1000000\r\n\r\n" +
                                std::string(1000, 'a')));
    const std::string answer = connection.ReadUntilClosed(std::chrono::seconds(30));
    EXPECT_EQ(answer.compare(0, 12, "HTTP/1.1 401"), 0) << path << "\n" << answer;
    EXPECT_NE(answer.find("80030"), std::string::npos) << answer;
  }
  // The server still serves everyone else.
  EXPECT_EQ(client_->Get("/workspace")->status, 200);
}

TEST_F(RequestBodiesTest, UnknownTokensAreRefusedBeforeTheSignatureIsSearched) {
  // A signature of another text matches no time: judging it means searching a month of buckets.
  const std::string wrong = client_->Sign("GET/other");
  auto noToken = client_->Http().Get(
      "/zqi/workspace",
      httplib::Headers{{"X-Auth-Token", "NoSuchToken"}, {"X-Zqi-Signature", wrong}});
  ASSERT_TRUE(noToken);
  EXPECT_EQ(noToken->status, 401);
  EXPECT_EQ(ParseXml(noToken->body).get<int>("errorResponse.errorCode", 0), 80030);
  // With a real token the signature is judged.
  auto withToken = client_->Http().Get(
      "/zqi/workspace",
      httplib::Headers{{"X-Auth-Token", client_->Token()}, {"X-Zqi-Signature", wrong}});
  ASSERT_TRUE(withToken);
  EXPECT_EQ(withToken->status, 403);
  EXPECT_EQ(ParseXml(withToken->body).get<int>("errorResponse.errorCode", 0), 12001);
  // An expired token still learns about its clock first.
  server_->ExpireAllTokens();
  client_->SetClockOffset(3600);
  auto clock = client_->Get("/workspace");
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->status, 403);
  EXPECT_EQ(ParseXml(clock->body).get<int>("errorResponse.errorCode", 0), 12000);
}

}  // namespace
