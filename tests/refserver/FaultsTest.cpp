// ctest-label: component
// Faults on request, in-process and through the loopback fault endpoint.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "RefServer.h"
#include "TestClient.h"
#include "support/WaitFor.h"

namespace {

using namespace ZEVRefTest;
using Kind = ZEVRef::FaultInjector::Kind;

// Injects faults into a running server and watches how ordinary requests fare while they last and
// after they end. A fault gets in either through the server object or through a form posted to
// "/_test/faults", and then strikes matching requests until its count or its time is used up. The
// tests that stop the server hold a request in a long delay on a second thread, and must join that
// thread on every path. Each test has its own server, so no fault carries over to the next.
class FaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZEVRef::RefServerOptions options;
    options.users = {{"ann@example.com", "pw"}};
    server_ = std::make_unique<ZEVRef::RefServer>(options);
    server_->Start();
    client_ = std::make_unique<TestClient>(*server_);
    ASSERT_FALSE(client_->SignIn("ann@example.com", "pw").empty());
  }

  // Returns -1 when no answer arrived at all, so a broken connection shows up as a failed
  // comparison instead of a read from an empty result.
  int Status(const std::string& path) {
    auto result = client_->Get(path);
    return result ? result->status : -1;
  }

  // Sends through the raw HTTP client, with the path as given and without adding a token, so it
  // also works after the tokens have expired. A method other than POST or DELETE becomes a GET,
  // and only a POST carries the body.
  httplib::Result Endpoint(const std::string& method, const std::string& path,
                           const std::string& body = std::string()) {
    const std::string type = "application/x-www-form-urlencoded";
    if (method == "POST") {
      return client_->Http().Post(path, body, type);
    }
    if (method == "DELETE") {
      return client_->Http().Delete(path);
    }
    return client_->Http().Get(path);
  }

  std::unique_ptr<ZEVRef::RefServer> server_;
  std::unique_ptr<TestClient> client_;
};

TEST_F(FaultsTest, StatusFaultStrikesTheNextCallsOfItsPathOnly) {
  ZEVRef::FaultInjector::Rule rule;
  rule.kind = Kind::kStatus;
  rule.status = 502;
  rule.pathPrefix = "/workspace";
  rule.count = 2;
  server_->Faults().Add(rule);
  // A request outside the prefix passes and uses up no strike. The next two calls take both
  // strikes, one of them on a path below the prefix, and the third gets through.
  EXPECT_EQ(Status("/system/links"), 200);
  EXPECT_EQ(Status("/workspace"), 502);
  EXPECT_EQ(Status("/workspace/settings"), 502);
  EXPECT_EQ(Status("/workspace"), 200);
  EXPECT_EQ(server_->Faults().Strikes(), 2u);

  // A path ending in '$' strikes that one path and none below it.
  rule.pathPrefix = "/workspace$";
  // The local rule still holds count 2, as the strikes were counted in the server, so this adds
  // two new ones. The settings call must not consume either of them.
  server_->Faults().Add(rule);
  EXPECT_EQ(Status("/workspace/settings"), 200);
  EXPECT_EQ(Status("/workspace"), 502);
  EXPECT_EQ(Status("/workspace"), 502);
  EXPECT_EQ(Status("/workspace"), 200);
}

TEST_F(FaultsTest, AnswerFaultHandsOverItsDocumentInstead) {
  server_->Faults().Add(
      ZEVRef::FaultInjector::Rule::Answer("/workspace", "<odd>1</odd>", 1, "GET"));
  // The document has to be percent-encoded because it travels as a form value.
  ASSERT_TRUE(Endpoint("POST", "/_test/faults",
                       "kind=answer&path=/system/links&count=1&body=" + Encode("<odd>2</odd>")));
  // Each rule strikes once: the first call gets the substitute document with status 200, the
  // second the real one, which has no "odd" element.
  for (const std::string path : {"/workspace", "/system/links"}) {
    auto answer = client_->Get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(ParseXml(answer->body).get<std::string>("odd"), path == "/workspace" ? "1" : "2");
    auto next = client_->Get(path);
    ASSERT_TRUE(next);
    EXPECT_EQ(ParseXml(next->body).count("odd"), 0u);
  }
}

TEST_F(FaultsTest, DelayHoldsTheAnswer) {
  ZEVRef::FaultInjector::Rule rule;
  rule.kind = Kind::kDelay;
  rule.delayMs = 300;
  rule.count = 1;
  server_->Faults().Add(rule);
  // The clock starts before the request, so the measured time includes the whole delay; the answer
  // itself stays a normal 200.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Status("/workspace"), 200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST_F(FaultsTest, UnboundedOrOutOfRangeFaultsAreRefused) {
  // Neither a count nor a duration is set, so this fault would never end.
  ZEVRef::FaultInjector::Rule unbounded;
  unbounded.kind = Kind::kStatus;
  EXPECT_THROW(server_->Faults().Add(unbounded), std::invalid_argument);
  // Bounded by a count, but 404 is not a status that may be injected, whereas 500 and 502 are
  // accepted in other tests.
  ZEVRef::FaultInjector::Rule badStatus;
  badStatus.kind = Kind::kStatus;
  badStatus.status = 404;
  badStatus.count = 1;
  EXPECT_THROW(server_->Faults().Add(badStatus), std::invalid_argument);
  // Ten minutes for one delay is refused even though the rule has a time limit; the 60000 ms used
  // further down is accepted.
  ZEVRef::FaultInjector::Rule longDelay;
  longDelay.kind = Kind::kDelay;
  longDelay.delayMs = 10 * 60 * 1000;
  longDelay.seconds = 10;
  EXPECT_THROW(server_->Faults().Add(longDelay), std::invalid_argument);
}

TEST_F(FaultsTest, TimeBoundedFaultEnds) {
  ZEVRef::FaultInjector::Rule rule;
  rule.kind = Kind::kStatus;
  // With a duration and no count, the fault strikes as often as it is asked within that second.
  // The status is left at its default, which the calls below see as 500.
  rule.seconds = 1;
  server_->Faults().Add(rule);
  EXPECT_EQ(Status("/workspace"), 500);
  EXPECT_EQ(Status("/workspace"), 500);
  // Sleeps 100 ms past the limit, so the check does not land right on the edge.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(Status("/workspace"), 200);
}

TEST_F(FaultsTest, EndpointSwitchesFaultsOnAndOff) {
  auto added = Endpoint("POST", "/_test/faults", "kind=status&status=500&path=/workspace&count=5");
  ASSERT_TRUE(added);
  ASSERT_EQ(added->status, 200) << added->body;
  EXPECT_EQ(Status("/workspace"), 500);
  auto listed = Endpoint("GET", "/_test/faults");
  ASSERT_TRUE(listed);
  // One of the five strikes went to the call above, so four are left.
  EXPECT_NE(listed->body.find("4 more time"), std::string::npos) << listed->body;
  ASSERT_TRUE(Endpoint("DELETE", "/_test/faults"));
  EXPECT_EQ(Status("/workspace"), 200);

  // In turn: no bound, an unknown kind, a delay of zero and a negative count.
  for (const std::string bad : {"kind=status", "kind=explode&count=1",
                                "kind=delay&delayMs=0&count=1", "kind=status&count=-1"}) {
    auto refused = Endpoint("POST", "/_test/faults", bad);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << bad;
  }

  // Invalidates the token the client holds, so it has to sign in again before the next step can
  // see anything but 401.
  ASSERT_TRUE(Endpoint("POST", "/_test/expire-tokens"));
  EXPECT_EQ(Status("/workspace"), 401);
  ASSERT_FALSE(client_->SignIn("ann@example.com", "pw").empty());

  // Shifts the server's clock by -7200 for a limited time, and requests are refused with 403
  // meanwhile. The DELETE below ends the shift early, so it clears more than the listed faults.
  auto clock = Endpoint("POST", "/_test/clock", "offset=-7200&seconds=60");
  ASSERT_TRUE(clock);
  EXPECT_EQ(clock->status, 200);
  EXPECT_EQ(Status("/workspace"), 403);
  ASSERT_TRUE(Endpoint("DELETE", "/_test/faults"));
  EXPECT_EQ(Status("/workspace"), 200);

  // With a lifetime of zero, sign-in still succeeds and hands out a token, but that token has
  // already expired at its first use.
  ASSERT_TRUE(Endpoint("POST", "/_test/token-lifetime", "seconds=0"));
  ASSERT_FALSE(client_->SignIn("ann@example.com", "pw").empty());
  EXPECT_EQ(Status("/workspace"), 401);
}

TEST_F(FaultsTest, StopDoesNotWaitForAnInjectedDelay) {
  ZEVRef::FaultInjector::Rule rule;
  rule.kind = Kind::kDelay;
  rule.delayMs = 60000;
  rule.count = 1;
  server_->Faults().Add(rule);
  std::thread waiting([this] { Status("/workspace"); });
  // Once the fault has struck, the request is held in its delay.
  EXPECT_TRUE(ZEVTest::WaitFor([this] { return server_->Faults().Strikes() == 1; }));
  // The delay would last 60 seconds, so finishing within 10 shows that Stop cut it short.
  const auto start = std::chrono::steady_clock::now();
  server_->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  waiting.join();
}

TEST_F(FaultsTest, RequestHeldByADelayIsCountedUntilItGoesOn) {
  ZEVRef::FaultInjector::Rule rule;
  rule.kind = Kind::kDelay;
  rule.delayMs = 60000;
  rule.pathPrefix = "/workspace";
  rule.count = 1;
  server_->Faults().Add(rule);
  EXPECT_EQ(server_->RequestsHeld(), 0u);
  // A second client on the same token lets the fixture's own client send requests while this one
  // is blocked.
  TestClient held(*server_);
  held.SetToken(client_->Token());
  std::thread waiting([&held] { held.Get("/workspace"); });
  EXPECT_TRUE(ZEVTest::WaitFor([this] { return server_->RequestsHeld() == 1; }));
  // Requests the delay does not match go on meanwhile and are not counted.
  EXPECT_EQ(Status("/system/links"), 200);
  EXPECT_EQ(server_->RequestsHeld(), 1u);
  server_->Stop();
  // The count is read only after the join, when the held request has surely gone on.
  waiting.join();
  EXPECT_EQ(server_->RequestsHeld(), 0u);
}

TEST_F(FaultsTest, EndpointCanBeSwitchedOff) {
  // Needs a server of its own, because the fixture's server has the test endpoint on.
  ZEVRef::RefServerOptions options;
  options.testEndpoint = false;
  ZEVRef::RefServer quiet(options);
  quiet.Start();
  httplib::Client http(quiet.BaseUrl());
  auto result = http.Post("/_test/expire-tokens", "", "text/plain");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 404);
}

}  // namespace
