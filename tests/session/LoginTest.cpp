// ctest-label: component
// Signing in against the in-process reference server: the login calls, the login controller's
// one attempt at a time, its waits and callbacks, the window hand-off, and the stored
// credentials and certificate.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "foundation/AbortOperationCheck.h"
#include "foundation/IMainLoop.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/ProductStrings.h"
#include "foundation/TestAppManager.h"
#include "foundation/TextUtils.h"
#include "foundation/ThreadAbortCheck.h"
#include "platform/mainloop/PlainMainLoop.h"
#include "serverapi/CallFrameworkFixture.h"
#include "serverapi/LoopbackServers.h"
#include "session/SAMLLoginCall.h"
#include "session/SessionTestSupport.h"
#include "session/WsGetLoginTokenCall.h"
#include "support/WaitFor.h"

namespace {

using ZEV::ILoginController;
using ZEVTest::TestSession;

// The fixture registers this address with the reference server together with kAssertion, so a SAML
// sign-in for it is accepted with that assertion text.
constexpr const char* kSSOUser = "sso@example.com";
// The "]]>" in the middle would end a CDATA section early, so this text reaches the server whole
// only if the request body splits it.
constexpr const char* kAssertion = "<Assertion>ok ]]> still ok</Assertion>";

class LoginTest : public ZEVTest::CallFrameworkFixture {
 protected:
  void SetUp() override {
    // Goes before the base SetUp, so that whatever the base builds from options_ already knows
    // this pair of address and assertion.
    options_.samlUsers = {{kSSOUser, kAssertion}};
    CallFrameworkFixture::SetUp();
  }

  void TearDown() override {
    // The base goes first, so that settings written while it tears down are deleted below as well.
    CallFrameworkFixture::TearDown();
    // IPreferences::Instance() is shared by the tests of this process. A user name or certificate
    // left here would change how the next test starts.
    for (const wchar_t* key : {ZEV::kUsernameKey, ZEV::kAccessIdKey, ZEV::kSAMLCertKey,
                               ZEV::Credentials::kIsSAMLKey, ZEV::Credentials::kRememberKey}) {
      ZEV::IPreferences::Instance()->DeleteSetting(key);
    }
  }

  // Holds the next sign-in at the server for the given time.
  void DelaySignIn(const std::string& path, int milliseconds) {
    // The last argument limits the rule to one request, so a second sign-in in the same test is
    // answered without the delay.
    server_->Faults().Add(ZEVRef::FaultInjector::Rule::Delay(path, milliseconds, 1));
  }
};

TEST_F(LoginTest, ConcurrentWaitersShareOneAttempt) {
  // The 300 ms keep the first attempt open while the other threads arrive. A thread that comes
  // after its end gets token 1 at once, since 1 is newer than the 0 it passes, so the counts below
  // hold either way.
  DelaySignIn("/users/logintoken", 300);
  constexpr int kWaiters = 8;
  std::vector<std::thread> threads;
  std::atomic<int> succeeded{0};
  for (int i = 0; i < kWaiters; ++i) {
    threads.emplace_back([&] {
      // The arguments are the time-out in milliseconds, with 0 for no limit, then whether a login
      // window may be shown, then the number of the token the caller already has. A token with a
      // higher number answers the request.
      if (session_->Controller()->RequestLoginWithWait(0, false, 0) ==
          ILoginController::kLoginSuccess) {
        ++succeeded;
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(kWaiters, succeeded.load());
  EXPECT_EQ(1, session_->Controller()->GetTokenNumber());
  EXPECT_EQ(1, session_->sends.load()) << "one request reached the server";
  const auto token = session_->GetAuthtoken();
  ASSERT_TRUE(token);
  EXPECT_EQ(1, token->TokenNumber());
  EXPECT_EQ(ZEV::AuthtokenData::kLoginController, token->Source());
  EXPECT_EQ(48u, token->Authtoken().size());
  EXPECT_TRUE(ZEV::IPreferences::Instance()->GetBoolSetting(ZEV::kAccountVerified, false));

  // A newer token answers at once; a refused one is renewed.
  EXPECT_EQ(ILoginController::kLoginSuccess,
            session_->Controller()->RequestLoginWithWait(0, false, 0));
  EXPECT_EQ(1, session_->sends.load());
  // The current token has number 1, so a report about 7 leaves it valid and the next request is
  // still answered from it without a send.
  session_->Controller()->TokenWasInvalid(7);
  EXPECT_EQ(ILoginController::kLoginSuccess,
            session_->Controller()->RequestLoginWithWait(0, false, 0))
      << "other numbers change nothing";
  // Now the number matches. The request below passes 1, which means it needs something newer than
  // token 1, so a second attempt runs and its token gets number 2.
  session_->Controller()->TokenWasInvalid(1);
  EXPECT_EQ(ILoginController::kLoginSuccess,
            session_->Controller()->RequestLoginWithWait(0, false, 1));
  EXPECT_EQ(2, session_->Controller()->GetTokenNumber());
  // The session hears of a success on the main loop, not on the waiting thread, so the loop has to
  // run before both sign-ins are counted.
  RunMainLoopUntil([&] { return session_->loginsSuccessful.load() == 2; });
}

TEST_F(LoginTest, WrongPasswordIsARefusedPassword) {
  session_->SetPassword(L"wrong");
  // FORCE_LOGIN_TOKEN_INDEX asks for a sign-in whatever token is at hand. It still joins an
  // attempt that is already running, as the callback test below shows.
  EXPECT_EQ(ILoginController::kLoginPasswordRefused,
            session_->Controller()->RequestLoginWithWait(
                0, false, ILoginController::FORCE_LOGIN_TOKEN_INDEX));
  EXPECT_EQ(80024, session_->Controller()->GetLastErrorCode());
  EXPECT_FALSE(session_->GetAuthtoken());

  // The same refusal seen from the call itself, without the controller: it comes back as an empty
  // token, and the reason is read from the status, code and message afterwards.
  const auto call = ZEV::WsGetLoginTokenCall::CreateInstance(session_);
  EXPECT_EQ(L"", call->ExecuteSynchronousCall());
  EXPECT_EQ(401u, call->HttpStatus());
  EXPECT_EQ(80024, call->ErrorCode());
  EXPECT_FALSE(call->ErrorMessage().empty());
}

TEST_F(LoginTest, MissingCredentialsWithoutWindowAnswerNoCredentials) {
  // A user name without a password counts as no credentials at all.
  session_->GetCredentials()->SetUsernameAndPassword(L"ada@example.com", L"");
  std::atomic<int> status{-1};
  // Even an attempt that can't send anything answers pending first and gives its result through
  // the callback.
  EXPECT_EQ(ILoginController::kLoginPending,
            session_->Controller()->RequestLoginWithCallback(
                false, ILoginController::FORCE_LOGIN_TOKEN_INDEX,
                [&](ILoginController::LoginStatus s) { status = s; }));
  // The -1 stands for "not called yet". The callback holds a reference to the local status, so the
  // test has to stay here until it has run.
  RunMainLoopUntil([&] { return status.load() != -1; });
  EXPECT_EQ(ILoginController::kLoginNoCredentials, status.load());
  EXPECT_EQ(0, session_->sends.load());
}

TEST_F(LoginTest, AnswerWithoutXmlIsUnableToAccess) {
  ZEVTest::LoopbackServer<> unavailable;
  unavailable.Http().Get(".*", [](const httplib::Request&, httplib::Response& res) {
    // A plain text 503, as a proxy might give it, has no error XML from which a code or message
    // could be read.
    res.status = 503;
    res.set_content("Service Unavailable", "text/plain");
  });
  unavailable.Start();
  // A session of its own for the local server; the fixture's session_ stays with the reference
  // server.
  const auto session = TestSession::Create("http://127.0.0.1:" + std::to_string(unavailable.Port()),
                                           L"ada@example.com", L"correct horse");
  const auto call = ZEV::WsGetLoginTokenCall::CreateInstance(session);
  EXPECT_EQ(L"", call->ExecuteSynchronousCall());
  // The call reports 500 and the general message instead of the 503 it received, and the error
  // code stays 0 because the answer carried none.
  EXPECT_EQ(500u, call->HttpStatus());
  EXPECT_EQ(ZEV::String::kServerNoAccessErrorMsg, call->ErrorMessage());
  EXPECT_EQ(0, call->ErrorCode());

  // The controller calls this a failure and not a refused password: an unreachable service says
  // nothing about the credentials.
  EXPECT_EQ(ILoginController::kLoginFailed,
            session->Controller()->RequestLoginWithWait(0, false,
                                                        ILoginController::FORCE_LOGIN_TOKEN_INDEX));
  // The fixture doesn't know this session, so it is shut down by hand while its server still
  // exists.
  session->Shutdown();
}

TEST_F(LoginTest, SAMLBodyIsExactForPlainInputAndSafeForCDataEnds) {
  // Inside CDATA the "<" and "&" of the assertion need no escaping, so plain input appears
  // unchanged between the markers.
  EXPECT_EQ(
      L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><loginSamlInput><email><![CDATA[e@x.com]]>"
      L"</email><samlData><![CDATA[<a>b&c</a>]]></samlData></loginSamlInput>",
      ZEV::SAMLLoginCall::BuildBody(L"e@x.com", L"<a>b&c</a>"));
  // The "]]>" of the input is cut between "]]" and ">". The first section holds "a]]", the second
  // "></email><evil/>", and a parser that joins them reads the original text, so <evil/> never
  // becomes an element.
  EXPECT_EQ(
      L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><loginSamlInput><email><![CDATA["
      L"a]]]]><![CDATA[></email><evil/>]]></email><samlData><![CDATA[x]]></samlData>"
      L"</loginSamlInput>",
      ZEV::SAMLLoginCall::BuildBody(L"a]]></email><evil/>", L"x"));

  // What goes on the wire is that body, byte for byte, as XML.
  ZEVTest::LoopbackServer<> recorder;
  // Filled in by the server's handler and read only after the synchronous call has returned, which
  // is after the handler set its answer.
  std::string body;
  std::string type;
  recorder.Http().Post(".*", [&](const httplib::Request& req, httplib::Response& res) {
    body = req.body;
    type = req.get_header_value("Content-Type");
    res.set_content("<authenticationResponse><authToken>t</authToken></authenticationResponse>",
                    "application/xml");
  });
  recorder.Start();
  // Name and password of this session are empty, so the address seen in the body can only come
  // from the arguments of the call.
  const auto session =
      TestSession::Create("http://127.0.0.1:" + std::to_string(recorder.Port()), L"", L"");
  // U+00E9 is one wide character but two bytes in UTF-8, C3 A9. The comparison of the recorded
  // body therefore also checks the encoding.
  const auto call = ZEV::SAMLLoginCall::CreateInstance(session, L"<a>\u00e9</a>", L"e@x.com");
  EXPECT_EQ(L"t", call->ExecuteSynchronousCall());
  EXPECT_EQ(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><loginSamlInput><email><![CDATA[e@x.com]]>"
      "</email><samlData><![CDATA[<a>\xc3\xa9</a>]]></samlData></loginSamlInput>",
      body);
  EXPECT_EQ("application/xml; charset=UTF-8", type);
  session->Shutdown();
}

TEST_F(LoginTest, AssertionHoldingACDataEndSignsIn) {
  // With an empty password there is nothing to sign in with but the certificate set next.
  session_->GetCredentials()->SetUsernameAndPassword(L"sso@example.com", L"");
  session_->GetSAML()->SetSAMLCert(ZEV::UTF8ToWide(kAssertion));
  EXPECT_EQ(ILoginController::kLoginSuccess,
            session_->Controller()->RequestLoginWithWait(
                0, false, ILoginController::FORCE_LOGIN_TOKEN_INDEX));
  EXPECT_TRUE(session_->GetAuthtoken());
  // A successful sign-in keeps the certificate, in contrast to the refusal in the next test.
  EXPECT_TRUE(session_->GetSAML()->HasSAMLCert());
}

TEST_F(LoginTest, RefusedAssertionClearsTheStoredCertificate) {
  // Set before the certificate, so that the certificate is also written to the preferences and not
  // just held in memory.
  ZEV::IPreferences::Instance()->SetSetting(ZEV::Credentials::kRememberKey, true);
  session_->GetCredentials()->SetUsernameAndPassword(L"sso@example.com", L"");
  session_->GetSAML()->SetSAMLCert(L"<Assertion>stale</Assertion>");
  // These two checks come before the attempt because the later ones would prove nothing if the
  // certificate had never been stored.
  ASSERT_EQ(L"<Assertion>stale</Assertion>",
            ZEV::IPreferences::Instance()->GetStringSetting(ZEV::kSAMLCertKey, L""));
  ASSERT_TRUE(session_->GetSAML()->UserIsSAML());

  EXPECT_EQ(ILoginController::kLoginPasswordRefused,
            session_->Controller()->RequestLoginWithWait(
                0, false, ILoginController::FORCE_LOGIN_TOKEN_INDEX));
  EXPECT_EQ(16342, session_->Controller()->GetLastErrorCode());
  // The refusal has to clear the copy in memory, the stored setting and the answer of UserIsSAML
  // together. If one stayed behind, a later sign-in could still go the SAML way with an assertion
  // the server has refused.
  EXPECT_FALSE(session_->GetSAML()->HasSAMLCert());
  EXPECT_EQ(L"", ZEV::IPreferences::Instance()->GetStringSetting(ZEV::kSAMLCertKey, L""));
  EXPECT_FALSE(session_->GetSAML()->UserIsSAML());
  // A new start does not send it again.
  EXPECT_FALSE(ZEV::SAML::CreateInstance(ZEV::Credentials::CreateInstance())->HasSAMLCert());
}

TEST_F(LoginTest, BlockedWaitReturnsAtItsTimeOutWhileTheAttemptGoesOn) {
  // The server holds the answer for 1500 ms and the wait below gives up after 100 ms, so the
  // time-out comes long before the token.
  DelaySignIn("/users/logintoken", 1500);
  EXPECT_EQ(ILoginController::kLoginTimedOut,
            session_->Controller()->RequestLoginWithWait(
                100, false, ILoginController::FORCE_LOGIN_TOKEN_INDEX));
  // Number 0 means that no token has been received yet.
  EXPECT_EQ(0, session_->Controller()->GetTokenNumber());
  // The attempt still runs: a later waiter joins it rather than starting another.
  EXPECT_EQ(ILoginController::kLoginSuccess,
            session_->Controller()->RequestLoginWithWait(0, false, 0));
  EXPECT_EQ(1, session_->Controller()->GetTokenNumber());
  EXPECT_EQ(1, session_->sends.load());
}

// A synchronisation pass being stopped must not wait out a slow sign-in.
TEST_F(LoginTest, WaitOfAbortedWorkEndsWhileTheAttemptGoesOn) {
  // Five seconds are far longer than the abort needs, so the first wait ends through the abort and
  // not through an answer.
  DelaySignIn("/users/logintoken", 5000);
  const auto abortCheck = boost::make_shared<ZEV::AbortOperationCheck>();
  std::thread aborter([&] {
    // The abort waits until the request is out. Set earlier, it could end the wait before there
    // was an attempt to go on without it.
    ZEVTest::WaitFor([&] { return session_->sends.load() > 0; });
    abortCheck->SetAborted(true);
  });
  {
    // Ties the abort check to this thread for the length of the block. The block ends before the
    // second wait, which the abort would otherwise end too.
    const ZEV::ThreadAbortCheck scope(abortCheck);
    EXPECT_EQ(ILoginController::kLoginFailed,
              session_->Controller()->RequestLoginWithWait(
                  0, false, ILoginController::FORCE_LOGIN_TOKEN_INDEX));
  }
  // Joined before the locals it refers to go away; destroying a thread that is still joinable
  // would end the process.
  aborter.join();
  // This wait has no time limit and lasts for the rest of the delay. The single send below shows
  // that it joined the attempt the aborted wait had left.
  EXPECT_EQ(ILoginController::kLoginSuccess,
            session_->Controller()->RequestLoginWithWait(0, false, 0));
  EXPECT_EQ(1, session_->sends.load());
}

TEST_F(LoginTest, CallbacksRunInOrderOnTheMainLoopAfterTheSessionHeard) {
  DelaySignIn("/users/logintoken", 300);
  // The vectors need no lock because callbacks and the loop's condition both run on this thread,
  // which the thread ids checked below confirm.
  std::vector<int> order;
  std::vector<int> loginsSeen;
  std::vector<std::thread::id> threads;
  for (int i = 1; i <= 3; ++i) {
    // All three force a sign-in, yet the first starts the attempt and the others join it while the
    // server holds the answer for 300 ms.
    EXPECT_EQ(ILoginController::kLoginPending,
              session_->Controller()->RequestLoginWithCallback(
                  false, ILoginController::FORCE_LOGIN_TOKEN_INDEX,
                  [&, i](ILoginController::LoginStatus status) {
                    // Order and status share one value: if the second callback had failed, the
                    // list would read 1, -2, 3.
                    order.push_back(status == ILoginController::kLoginSuccess ? i : -i);
                    // Reading 1 already in the first callback shows that the session counted the
                    // success before any callback ran.
                    loginsSeen.push_back(session_->loginsSuccessful.load());
                    threads.push_back(std::this_thread::get_id());
                  }));
  }
  RunMainLoopUntil([&] { return order.size() == 3; });
  EXPECT_EQ((std::vector<int>{1, 2, 3}), order);
  EXPECT_EQ((std::vector<int>{1, 1, 1}), loginsSeen);
  for (const auto& id : threads) {
    EXPECT_EQ(std::this_thread::get_id(), id);
  }
  EXPECT_EQ(1, session_->sends.load());
  // Token 1 is newer than 0, so the result is the return value itself and an empty callback will
  // do.
  EXPECT_EQ(ILoginController::kLoginSuccess,
            session_->Controller()->RequestLoginWithCallback(false, 0, {}))
      << "a newer token answers at once";
}

// Posts from threads other than the main one return only once the main thread ran what they
// posted (or after a limit that only keeps a failure from hanging): whatever the posting
// thread does next then comes after it.
class WaitingPoster : public ZEV::IMainLoop {
 public:
  WaitingPoster(boost::shared_ptr<ZEV::PlainMainLoop> loop, std::thread::id mainThread)
      : loop_(std::move(loop)), mainThread_(mainThread) {}

  void Post(const boost::function<void()>& fn) override {
    // The main thread must not wait for itself: the loop runs on it, so the posted function could
    // not start until the wait gave up.
    if (std::this_thread::get_id() == mainThread_) {
      loop_->Post(fn);
      return;
    }
    // The posted function holds its own share of the promise. If the wait gives up after ten
    // seconds and Post returns, a late run still finds a live promise to set.
    const auto ran = std::make_shared<std::promise<void>>();
    std::future<void> done = ran->get_future();
    loop_->Post([fn, ran] {
      // Run before the promise is set, since the waiting thread continues as soon as it is.
      fn();
      ran->set_value();
    });
    done.wait_for(std::chrono::seconds(10));
  }

 private:
  // The fixture's own loop, so RunMainLoopUntil also runs what was posted through this wrapper.
  boost::shared_ptr<ZEV::PlainMainLoop> loop_;
  std::thread::id mainThread_;
};

// A sign-in asked for when the session hears of one (a new start of the session, a token the
// server refused at once) is an attempt of its own: the attempt that just succeeded must not
// take it in and then end without answering it.
TEST_F(LoginTest, ASignInAskedForWhenTheSessionHearsOfOneIsAnAttemptOfItsOwn) {
  // The controller's worker hands the success to the main thread and goes on only once it
  // was heard there: a request made then finds the worker right after the hand-off.
  ZEV::IMainLoop::Install(boost::make_shared<WaitingPoster>(loop_, std::this_thread::get_id()));
  // The fixture's session began before the poster was installed. It is replaced so that the
  // session under test has the waiting poster from its start.
  ZEVTest::EndTestSession(session_, *loop_);
  session_ = TestSession::Create(server_->BaseUrl(), L"ada@example.com", L"correct horse");
  session_->onLoginSuccessful = [this] {
    // Asks again after the first success only. Without the condition, each success would ask for
    // another sign-in and the count would run past 2.
    if (session_->loginsSuccessful.load() == 1) {
      session_->Controller()->RequestLoginWithCallback(
          false, ILoginController::FORCE_LOGIN_TOKEN_INDEX, {});
    }
  };
  // The first of the two attempts. The second is requested from inside its success notification,
  // at the moment the worker still waits in Post.
  session_->Controller()->RequestLoginWithCallback(false, ILoginController::FORCE_LOGIN_TOKEN_INDEX,
                                                   {});
  // The limit only keeps a failure from hanging the run.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  RunMainLoopUntil([&] {
    return session_->loginsSuccessful.load() == 2 || std::chrono::steady_clock::now() > limit;
  });
  // The loop also ends when the limit passes, so it is these counts that tell success from
  // failure: two sign-ins heard and two requests sent, not one shared.
  EXPECT_EQ(2, session_->loginsSuccessful.load());
  EXPECT_EQ(2, session_->sends.load());
  // The handler captures the test object, so it is removed before the fixture is torn down.
  session_->onLoginSuccessful = nullptr;
}

TEST_F(LoginTest, WindowHandsOverCredentialsAndIsToldOfFailureAndSuccess) {
  // With nothing stored, the credentials can only come from the window.
  session_->GetCredentials()->SetUsernameAndPassword(L"", L"");
  session_->window.reset(new ZEVTest::TestLoginWindow);
  // Answers from within onShow with a wrong password, so the controller must accept credentials
  // while it is still showing the window.
  session_->window->onShow = [](ZEVTest::TestLoginWindow& window) {
    window.callback->LoginWithCredentials(L"ada@example.com", L"wrong");
  };
  session_->window->onResult = [](ZEVTest::TestLoginWindow& window) {
    // One result means that the refusal has just been reported. The success makes it two, so
    // nothing is handed over a second time.
    if (window.results.size() == 1) {
      window.callback->LoginWithCredentials(L"ada@example.com", L"correct horse");
    }
  };
  std::atomic<int> status{-1};
  session_->Controller()->RequestLoginWithCallback(
      true, ILoginController::FORCE_LOGIN_TOKEN_INDEX,
      [&](ILoginController::LoginStatus s) { status = s; });
  // The loop stops at the first status the callback gets. Since that is the success, the refused
  // first try went to the window and not to the caller.
  RunMainLoopUntil([&] { return status.load() != -1; });
  EXPECT_EQ(ILoginController::kLoginSuccess, status.load());
  ASSERT_EQ(2u, session_->window->results.size());
  EXPECT_EQ(ZEV::LoginController::kAuthenticationFailure, session_->window->results[0].kind);
  EXPECT_EQ(401u, session_->window->results[0].status);
  EXPECT_EQ(80024, session_->window->results[0].code);
  // The window also hears of the success, with the status of the answer that brought the token.
  EXPECT_EQ(201u, session_->window->results[1].status);
  EXPECT_EQ(1, session_->loginsSuccessful.load());
}

TEST_F(LoginTest, ClosedWindowEndsTheAttempt) {
  // The fixture's credentials are good enough to sign in, as the first test shows. With a window
  // allowed and a forced request, nothing is sent before the window has answered.
  session_->window.reset(new ZEVTest::TestLoginWindow);
  session_->window->onShow = [](ZEVTest::TestLoginWindow& window) { window.callback->Closing(); };
  std::atomic<int> status{-1};
  session_->Controller()->RequestLoginWithCallback(
      true, ILoginController::FORCE_LOGIN_TOKEN_INDEX,
      [&](ILoginController::LoginStatus s) { status = s; });
  RunMainLoopUntil([&] { return status.load() != -1; });
  EXPECT_EQ(ILoginController::kLoginWindowClosed, status.load());
  // Closing the window ends the attempt with a status of its own and without a request.
  EXPECT_EQ(0, session_->sends.load());
}

}  // namespace
