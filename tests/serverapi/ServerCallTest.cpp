// ctest-label: component
// The authenticated server call and the call manager against the in-process reference server:
// sign-in renewal, clock correction, retries, streamed answers and asynchronous delivery.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "CallFrameworkFixture.h"
#include "LoopbackServers.h"
#include "TransportTestSupport.h"
#include "foundation/Exceptions.h"
#include "foundation/PreferenceKeys.h"
#include "serverapi/AuthenticatingServerCall.h"
#include "serverapi/IServerCallback.h"
#include "serverapi/PendingServerCallRegistry.h"

namespace {

using ZEV::ServerCallManager;
using ZEVTest::CallFrameworkFixture;
using Tree = boost::property_tree::wptree;

boost::shared_ptr<Tree> Arguments(
    std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> items) {
  boost::shared_ptr<Tree> tree(new Tree);
  for (const auto& item : items) {
    // Appending keeps the arguments in the order given, which the URL checks depend on. It also
    // takes a name as it stands, where a lookup by path would split it at a dot.
    tree->push_back(Tree::value_type(item.first, Tree(item.second)));
  }
  return tree;
}

class ServerCallTest : public CallFrameworkFixture {
 protected:
  // Starts an asynchronous workspace listing and lets go of it at once.
  boost::weak_ptr<ZEV::IServerCall> StartWorkspaceListing(
      boost::shared_ptr<ZEV::IServerCallback> callback) {
    // The local pointer is gone on return and the caller gets a weak one, so the running call has
    // to be kept alive elsewhere. Tests watch the weak pointer expire to learn when it was
    // released.
    const auto call = Call(ServerCallManager::kWorkspaceAPI, ServerCallManager::kGET,
                           ZEV::ZOAPI::kGetCreateWorkspace, nullptr, std::move(callback));
    call->ExecuteAsynchronousCall();
    return call;
  }
};

TEST_F(ServerCallTest, SignedWorkspaceCallSignsInOnceAndSucceeds) {
  const auto call = Call(ServerCallManager::kWorkspaceAPI, ServerCallManager::kGET,
                         ZEV::ZOAPI::kGetCreateWorkspace);
  const boost::shared_ptr<Tree> answer = call->ExecuteSynchronousCall();
  EXPECT_EQ(200u, call->GetHTTPStatus());
  EXPECT_TRUE(answer->get_child_optional(L"workspace").is_initialized());
  // The token number counts sign-ins: 1 after the first call, and still 1 after the second has
  // reused the token.
  EXPECT_EQ(1, session_->Controller()->GetTokenNumber());

  // The token is reused by later calls.
  Call(ServerCallManager::kWorkspaceAPI, ServerCallManager::kGET, ZEV::ZOAPI::kGetCreateWorkspace)
      ->ExecuteSynchronousCall();
  EXPECT_EQ(1, session_->Controller()->GetTokenNumber());
}

TEST_F(ServerCallTest, UnsignedRequestsAreRefusedWhileSigningIsOff) {
  ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kUseAPISecurity, false);
  // The destination needs no credentials, so the refusal concerns the missing signature and not a
  // sign-in.
  const auto call = Call(ServerCallManager::kUnauthenticatedAPI, ServerCallManager::kGET,
                         ZEV::ZOAPI::kGetSystemLinks);
  EXPECT_THROW(call->ExecuteSynchronousCall(), ZEV::ForbiddenException);
  ZEV::IPreferences::Instance()->DeleteSetting(ZEV::Debug::kUseAPISecurity);
  // The response handler still holds the server's error code after the call has thrown.
  EXPECT_EQ(12002, call->GetResponseHandler()->GetZQIErrorCode());
}

TEST_F(ServerCallTest, ExpiredTokenLeadsToOneSignInSharedByConcurrentCalls) {
  Call(ServerCallManager::kWorkspaceAPI, ServerCallManager::kGET, ZEV::ZOAPI::kGetCreateWorkspace)
      ->ExecuteSynchronousCall();
  ASSERT_EQ(1, session_->Controller()->GetTokenNumber());
  // The client is not told: it still holds token 1 and learns from a refusal that the token no
  // longer works.
  server_->ExpireAllTokens();

  // The renewal is held up at the server, so the calls are refused and ask for a sign-in
  // while it runs.
  constexpr int kCalls = 6;
  ZEVRef::FaultInjector::Rule slowSignIn;
  slowSignIn.kind = ZEVRef::FaultInjector::Kind::kDelay;
  slowSignIn.pathPrefix = "/users/logintoken";
  slowSignIn.delayMs = 500;
  // The delay covers one sign-in. The six calls together must bring the token number from 1 to 2;
  // if each renewed the token for itself, it would reach 7.
  slowSignIn.count = 1;
  server_->Faults().Add(slowSignIn);
  std::vector<std::thread> threads;
  std::atomic<int> succeeded{0};
  for (int i = 0; i < kCalls; ++i) {
    threads.emplace_back([&] {
      const auto call = Call(ServerCallManager::kWorkspaceAPI, ServerCallManager::kGET,
                             ZEV::ZOAPI::kGetCreateWorkspace);
      call->ExecuteSynchronousCall();
      // The threads only count their successes; the comparison is made on the main thread after
      // the joins.
      if (call->GetHTTPStatus() == 200) {
        ++succeeded;
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(kCalls, succeeded.load());
  EXPECT_EQ(2, session_->Controller()->GetTokenNumber()) << "one sign-in for all";
}

// The call has to sign in before its own request can go out. The 401 therefore belongs to the
// sign-in and travels in the exception, while the call, which never got an answer, keeps status 0.
TEST_F(ServerCallTest, RefusedPasswordReachesTheCallerFromFillHeaders) {
  session_->SetPassword(L"wrong");
  const auto call = Call(ServerCallManager::kWorkspaceAPI, ServerCallManager::kGET,
                         ZEV::ZOAPI::kGetCreateWorkspace);
  try {
    call->ExecuteSynchronousCall();
    FAIL() << "no exception";
  } catch (const ZEV::AuthenticationFailedException& e) {
    EXPECT_EQ(401u, e.GetHTTPResponse());
  }
  EXPECT_EQ(0u, call->GetHTTPStatus());
}

TEST_F(ServerCallTest, ServerClockOffsetIsCorrectedAndTheCallSucceeds) {
  // The server's clock is put three hours ahead, so a signature made with the local time is
  // refused at first.
  server_->SetClockOffset(3 * 3600, 600);
  const auto call = Call(ServerCallManager::kWorkspaceAPI, ServerCallManager::kGET,
                         ZEV::ZOAPI::kGetCreateWorkspace);
  call->ExecuteSynchronousCall();
  EXPECT_EQ(200u, call->GetHTTPStatus());
  const std::int64_t offset = ZEV::Shared::Security::APISecuritySignature::GetServerTimeOffset();
  // The learned offset should be 10800 seconds. The margin of 5 allows for the time that passes
  // between the server's reading and the comparison.
  EXPECT_NEAR(3 * 3600, offset, 5);
}

TEST_F(ServerCallTest, SecondClockRefusalIsAnErrorNotAnAnswer) {
  // A server that refuses every signature's clock.
  ZEVTest::LoopbackServer<> refusing;
  // Counted on the server's own threads and read by the test, hence atomic.
  std::atomic<int> requests{0};
  refusing.Http().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.status = 403;
    res.set_content(
        "<errorResponse><errorCode>12000</errorCode><message>clock</message>"
        "<txnId>0badc0de-0000ffffffff</txnId><httpStatusCode>403</httpStatusCode>"
        "<httpStatus>Forbidden</httpStatus></errorResponse>",
        "application/xml");
  });
  refusing.Start();
  const auto session =
      ZEVTest::TestSession::Create("http://127.0.0.1:" + std::to_string(refusing.Port()), L"", L"");
  // The destination needs no sign-in, so the two requests counted below are the call itself and
  // its one repetition.
  const auto call = session->GetCallManager()->CreateCall(
      ServerCallManager::kUnauthenticatedAPI, ServerCallManager::kGET,
      ZEV::ZOAPI::GetMethodString(ZEV::ZOAPI::kGetSystemLinks),
      ZEV::ZOAPI::GetAPIPathString(ZEV::ZOAPI::kGET, ZEV::ZOAPI::kGetSystemLinks), nullptr,
      nullptr);
  EXPECT_THROW(call->ExecuteSynchronousCall(), ZEV::ForbiddenException);
  // The first refusal leads to a corrected clock and a second attempt; the second refusal is
  // thrown. Without that limit, a server like this one would keep the call going round for ever.
  EXPECT_EQ(2, requests.load());
  // This session was created by the test, apart from the fixture's session_, so the test shuts it
  // down itself.
  session->Shutdown();
}

// expectedSends includes the first attempt: 4 is one send and three repeats, 1 is a failure that
// is not tried again.
struct RetryCase {
  const char* name;
  int faultStatus;  // 0: an unknown folder (404)
  int expectedSends;
};

class RetryTest : public CallFrameworkFixture, public testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, FailuresThatMayPassAreTriedFourTimesOthersOnce) {
  const RetryCase& c = GetParam();
  // Sign in first so that only the failing call's sends are counted.
  Call(ServerCallManager::kWorkspaceAPI, ServerCallManager::kGET, ZEV::ZOAPI::kGetCreateWorkspace)
      ->ExecuteSynchronousCall();
  if (c.faultStatus != 0) {
    ZEVRef::FaultInjector::Rule rule;
    rule.kind = ZEVRef::FaultInjector::Kind::kStatus;
    rule.pathPrefix = "/folders/";
    rule.status = c.faultStatus;
    // Far more than the four attempts, so the fault does not run out and let a repeat succeed.
    rule.count = 100;
    server_->Faults().Add(rule);
  }
  // Clears what the sign-in and the first listing added to the counter.
  session_->sends = 0;
  const auto call = UnknownFolderListing();
  try {
    call->ExecuteSynchronousCall();
    FAIL() << "no exception";
  } catch (const ZEV::ServerException& e) {
    // A faultStatus of 0 injects nothing, so the status expected is the server's own 404 for the
    // unknown folder.
    EXPECT_EQ(static_cast<unsigned long>(c.faultStatus ? c.faultStatus : 404), e.GetHTTPResponse());
  } catch (const ZEV::InternetConnectionFailure& e) {
    // Of the statuses listed, a 502 is the one that may surface as a connection failure; another
    // status arriving here fails the check.
    EXPECT_EQ(502, c.faultStatus);
  }
  EXPECT_EQ(c.expectedSends, session_->sends.load());
}

// The division is not by status class: an unknown folder (404) is tried again like a bad gateway,
// while a 500 is final after one send. The lambda uses the case's name as the suffix of the test's
// name.
INSTANTIATE_TEST_SUITE_P(Statuses, RetryTest,
                         testing::Values(RetryCase{"NotFound", 0, 4},
                                         RetryCase{"ServerError", 500, 1},
                                         RetryCase{"BadGateway", 502, 4}),
                         [](const testing::TestParamInfo<RetryCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(ServerCallTest, StoppingDuringARetryWaitEndsTheCallAtOnce) {
  // A single wait of ten minutes. The call can end early only if the stop wakes it or prevents the
  // wait.
  ZEV::IPreferences::Instance()->SetSetting(ZEV::RetryController::kRetryWaitsKey, L"600000");
  // The controller asks for the stop flag right before it starts waiting; the stop arrives
  // from another thread as the synchronisation controller's Stop would send it.
  std::thread stopper;
  session_->onStopCheck = [&] {
    // The hook may run at several checks, but the thread must be started once: assigning to a
    // std::thread that is still joinable ends the process.
    if (!stopper.joinable()) {
      stopper = std::thread([this] {
        // The flag is raised before the interruption, so a woken wait sees the stop and does not
        // go on to another attempt.
        session_->syncStopped = true;
        ZEV::RetryController::InterruptWaits();
      });
    }
  };
  // An unknown folder is a failure that is tried again, so this call does get as far as the retry
  // wait.
  const auto call = UnknownFolderListing();
  const auto started = std::chrono::steady_clock::now();
  // What the caller receives is the failure that led to the wait, not a separate exception for the
  // stop.
  EXPECT_THROW(call->ExecuteSynchronousCall(), ZEV::ServerException);
  // Far below the ten-minute wait: the stop woke it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(5));
  stopper.join();
  // The hook refers to the local thread object and must not stay behind in the session.
  session_->onStopCheck = nullptr;
}

TEST_F(ServerCallTest, StreamedAnswerArrivesAsTheBodyOfTheResponse) {
  const auto call = Call(ServerCallManager::kUnauthenticatedAPI, ServerCallManager::kGET,
                         ZEV::ZOAPI::kGetSystemLinks);
  // The answer is handed over as a stream and not parsed into a tree, so the caller reads the body
  // itself.
  const boost::shared_ptr<ZEV::IInputStream> stream = call->ExecuteSynchronousInputStreamCall();
  ASSERT_TRUE(stream);
  const std::string body = ZEVTest::ReadAll(*stream);
  EXPECT_NE(std::string::npos, body.find("systemLinksResponse"));
}

TEST_F(ServerCallTest, ArgumentsGoToTheQueryOrTheBodyByVerbAndDestination) {
  const auto args = [] { return Arguments({{L"a", L"1"}, {L"b", L"x y"}}); };
  const std::wstring base = session_->WSServerBase() + L"/zqi/workspace";
  auto url = [&](ServerCallManager::CallDestination d, ServerCallManager::Verb v,
                 const std::wstring& method) {
    // The call is created but not executed, so nothing is sent, not even to the made-up host "h".
    // The cast is needed because GetURL belongs to the concrete class and not to the call
    // interface.
    const auto call = session_->GetCallManager()->CreateCall(d, v, method, L"", args(), nullptr);
    return boost::dynamic_pointer_cast<ZEV::AuthenticatingServerCall>(call)->GetURL();
  };
  // A GET carries its arguments in the query, in the order given and with the space written as
  // %20. The POST below has the bare address, its arguments going into the body.
  EXPECT_EQ(base + L"?a=1&b=x%20y",
            url(ServerCallManager::kWorkspaceAPI, ServerCallManager::kGET, L"/zqi/workspace"));
  EXPECT_EQ(base,
            url(ServerCallManager::kWorkspaceAPI, ServerCallManager::kPOST, L"/zqi/workspace"));
  // The destination outweighs the verb: even a POST gets its arguments in the query here, joined
  // with an ampersand because the address already has a query.
  EXPECT_EQ(L"http://h/x?y=1&a=1&b=x%20y", url(ServerCallManager::kAbsoluteURLQueryArguments,
                                               ServerCallManager::kPOST, L"http://h/x?y=1"));
  EXPECT_EQ(L"http://h/x", url(ServerCallManager::kAbsoluteURLBodyArguments,
                               ServerCallManager::kPOST, L"http://h/x"));
  // The arguments passed in do not appear in the address for these last two destinations.
  EXPECT_EQ(L"http://h/x", url(ServerCallManager::kAbsoluteURLNoArguments, ServerCallManager::kGET,
                               L"http://h/x"));
  EXPECT_EQ(L"http://h/x", url(ServerCallManager::kPublicFileURL, ServerCallManager::kGET,
                               L"http://h/x"));

  // With this setting an empty requireApiSecurity parameter is put at the end of the query. On a
  // POST it is the whole query, since the arguments stay in the body.
  ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kForceAPISecurityEnforcement, true);
  EXPECT_EQ(base + L"?requireApiSecurity=",
            url(ServerCallManager::kWorkspaceAPI, ServerCallManager::kPOST, L"/zqi/workspace"));
  EXPECT_EQ(base + L"?a=1&b=x%20y&requireApiSecurity=",
            url(ServerCallManager::kWorkspaceAPI, ServerCallManager::kGET, L"/zqi/workspace"));
  ZEV::IPreferences::Instance()->DeleteSetting(ZEV::Debug::kForceAPISecurityEnforcement);
}

TEST_F(ServerCallTest, PostedArgumentsReachTheServer) {
  const auto call =
      Call(ServerCallManager::kWorkspaceAPI, ServerCallManager::kPOST, ZEV::ZOAPI::kCreateFolder,
           Arguments({{L"parentid", L"0"}, {L"name", L"Reports & Notes"}}));
  const auto answer = call->ExecuteSynchronousCall();
  EXPECT_EQ(L"Reports & Notes", answer->get<std::wstring>(L"folder.name"));
}

// A create whose answer is lost is not repeated into a second item: the transport reports the
// broken answer (not retried by the call), and a later repetition by the caller meets the
// item already there (409) instead of making a twin. That answer reaches the caller from the
// first send: sent again, the request would meet the same item.
TEST_F(ServerCallTest, CreateWhoseAnswerIsLostLeavesOneItem) {
  ZEVRef::FaultInjector::Rule rule;
  rule.kind = ZEVRef::FaultInjector::Kind::kDrop;
  rule.pathPrefix = "/folders/";
  // Limited to one POST, so neither the second creation nor the listing at the end is disturbed.
  rule.method = "POST";
  rule.bytes = 10;
  rule.count = 1;
  server_->Faults().Add(rule);
  // Builds a new call each time, as a caller repeating the operation would.
  const auto create = [&] {
    return Call(ServerCallManager::kWorkspaceAPI, ServerCallManager::kPOST,
                ZEV::ZOAPI::kCreateFolder, Arguments({{L"parentid", L"0"}, {L"name", L"Once"}}));
  };
  EXPECT_THROW(create()->ExecuteSynchronousCall(), ZEV::InternetException);
  // Restarts the count so that it covers the second creation alone.
  session_->sends = 0;
  try {
    create()->ExecuteSynchronousCall();
    FAIL() << "created twice";
  } catch (const ZEV::ServerException& e) {
    EXPECT_EQ(409u, e.GetHTTPResponse());
    EXPECT_EQ(16004u, e.GetTAPIErrorCode());
  }
  // One send: the conflict is final, unlike the 404 of an unknown folder, which is sent four
  // times.
  EXPECT_EQ(1, session_->sends.load());
  const auto listing = Call(ServerCallManager::kWorkspaceAPI, ServerCallManager::kGET,
                            ZEV::ZOAPI::kGetCreateWorkspace)
                           ->ExecuteSynchronousCall();
  int named = 0;
  for (const auto& folder : listing->get_child(L"workspace.folders")) {
    // The default keeps an entry without a name from throwing. Counting by name leaves other
    // folders in the workspace out of the result.
    if (folder.second.get<std::wstring>(L"name", L"") == L"Once") {
      ++named;
    }
  }
  EXPECT_EQ(1, named);
}

// Keeps the last delivery and the number of deliveries. kind is -1 until something arrives, 0 for
// a completed call and otherwise the error type.
class RecordingCallback : public ZEV::IServerCallback {
 public:
  void OnCallComplete(unsigned int status, boost::shared_ptr<Tree> response) override {
    Record(0, status);
    answer = response;
  }
  void OnCallError(ErrorType error, unsigned int status) override { Record(error, status); }

  std::atomic<int> deliveries{0};
  int kind = -1;
  unsigned int status = 0;
  std::thread::id thread;
  boost::shared_ptr<Tree> answer;

 private:
  void Record(int k, unsigned int s) {
    kind = k;
    status = s;
    thread = std::this_thread::get_id();
    // Raised last, so whoever sees the new count finds kind, status and thread already filled in.
    ++deliveries;
  }
};

TEST_F(ServerCallTest, AsynchronousResultArrivesOnTheMainLoopAndTheCallIsReleasedLater) {
  const boost::shared_ptr<RecordingCallback> callback(new RecordingCallback);
  const boost::weak_ptr<ZEV::IServerCall> weak = StartWorkspaceListing(callback);
  RunMainLoopUntil([&] { return callback->deliveries.load() > 0; });
  // The request ran in the background, but the callback must be entered on the thread that runs
  // the main loop, which is this one.
  EXPECT_EQ(std::this_thread::get_id(), callback->thread);
  EXPECT_EQ(0, callback->kind);
  EXPECT_EQ(200u, callback->status);
  ASSERT_TRUE(callback->answer);
  EXPECT_TRUE(callback->answer->get_child_optional(L"workspace").is_initialized());
  // The registry lets the call go on a later turn of the main loop.
  RunMainLoopUntil([&] { return weak.expired(); });
  // Checked again after the release, so a second delivery during those further turns would be
  // noticed.
  EXPECT_EQ(1, callback->deliveries.load());
}

TEST_F(ServerCallTest, AsynchronousCallWithRefusedSignInReportsAnAuthenticationFailureOnce) {
  session_->SetPassword(L"wrong");
  const boost::shared_ptr<RecordingCallback> callback(new RecordingCallback);
  const boost::weak_ptr<ZEV::IServerCall> weak = StartWorkspaceListing(callback);
  // Waits for the release and not for the first delivery, which leaves room for a wrongly repeated
  // report to show up in the count.
  RunMainLoopUntil([&] { return weak.expired(); });
  EXPECT_EQ(1, callback->deliveries.load());
  EXPECT_EQ(ZEV::IServerCallback::kAuthenticationFailed, callback->kind);
  EXPECT_EQ(std::this_thread::get_id(), callback->thread);
}

TEST_F(ServerCallTest, AsynchronousNetworkFailureIsReportedAsSuch) {
  // The port was bound and closed again, so nothing listens there and the connection fails without
  // a server's answer.
  const auto session = ZEVTest::TestSession::Create(
      "http://127.0.0.1:" + std::to_string(ZEVTest::UnusedLoopbackPort()), L"", L"");
  const boost::shared_ptr<RecordingCallback> callback(new RecordingCallback);
  boost::weak_ptr<ZEV::IServerCall> weak;
  {
    // The inner block ends the test's own hold on the call; while that lasted, the weak pointer
    // could not expire.
    const auto call = session->GetCallManager()->CreateCall(
        ServerCallManager::kUnauthenticatedAPI, ServerCallManager::kGET,
        ZEV::ZOAPI::GetMethodString(ZEV::ZOAPI::kGetSystemLinks), L"", nullptr, callback);
    weak = call;
    call->ExecuteAsynchronousCall();
  }
  // The call lets go of itself on the main loop after its delivery; ending the test before
  // that leaves it (and the session it holds) to the leak checker.
  RunMainLoopUntil([&] { return weak.expired(); });
  EXPECT_EQ(1, callback->deliveries.load());
  EXPECT_EQ(ZEV::IServerCallback::kNetworkNotAvailable, callback->kind);
  session->Shutdown();
}

// A call that does nothing. The registry test is concerned with how long a call lives, so the
// answers are empty.
class CountedCall : public ZEV::IServerCall {
 public:
  void AddHeader(const std::wstring&, const std::wstring&) override {}
  boost::shared_ptr<ZEV::IResponseHandler> GetResponseHandler() override { return {}; }
  void SetResponseHandler(boost::shared_ptr<ZEV::IResponseHandler>) override {}
  unsigned int GetHTTPStatus() override { return 0; }
  boost::shared_ptr<Tree> ExecuteSynchronousCall() override { return {}; }
  boost::shared_ptr<Tree> ExecuteSynchronousCall(boost::shared_ptr<ZEV::IInputStream>,
                                                 unsigned long long) override {
    return {};
  }
  boost::shared_ptr<ZEV::IInputStream> ExecuteSynchronousInputStreamCall() override { return {}; }
  void ExecuteAsynchronousCall() override {}
  void ExecuteAsynchronousCall(boost::shared_ptr<ZEV::IInputStream>, unsigned long long) override {}
  boost::shared_ptr<Tree> GetResponseData() override { return {}; }
  boost::shared_ptr<Tree> GetProgress() override { return {}; }
  void Abort() override {}
};

TEST_F(ServerCallTest, RegistryReleasesRemovedCallsOnALaterTurnOnly) {
  const auto registry = ZEV::PendingServerCallRegistry::CreateInstance();
  boost::shared_ptr<ZEV::IServerCall> finished(new CountedCall);
  boost::shared_ptr<ZEV::IServerCall> running(new CountedCall);
  const boost::weak_ptr<ZEV::IServerCall> finishedWeak = finished;
  registry->AddPendingServerCall(finished);
  registry->AddPendingServerCall(running);

  // This call was never added, so its removal must leave the registry and the main loop untouched.
  registry->RemovePendingServerCall(boost::shared_ptr<ZEV::IServerCall>(new CountedCall));
  EXPECT_EQ(0u, loop_->RunPending()) << "an unknown call schedules nothing";

  registry->RemovePendingServerCall(finished);
  // Drops the test's own reference, so from here on the registry alone decides how long the call
  // lives.
  finished.reset();
  // Putting off the release allows a call to be removed from within one of its own methods:
  // destroyed at once, it would go on running in a deleted object.
  EXPECT_FALSE(finishedWeak.expired()) << "released inside the removal";
  EXPECT_EQ(1u, loop_->RunPending());
  EXPECT_TRUE(finishedWeak.expired());
  // running was added and not removed, so one call is left; clearing the whole list would give 0.
  EXPECT_EQ(1u, registry->PendingCallCount()) << "the running call stays";
}

}  // namespace
