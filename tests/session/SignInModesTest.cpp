// ctest-label: component
// The sign-in modes question and the single-sign-on token against the in-process reference
// server, through a real session; answers arrive on the main loop the test turns.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "SessionServiceDoubles.h"
#include "foundation/IPreferences.h"
#include "foundation/TextUtils.h"
#include "serverapi/CallFrameworkFixture.h"
#include "serverapi/calls/ServerOptionCallManager.h"
#include "session/Credentials.h"
#include "session/SSOTokenRetrieval.h"
#include "session/WsGetAuthModes.h"
#include "support/WaitFor.h"

namespace {

using ZEV::SAML;
using ZEV::Session;
using ZEV::SSOTokenRetrieval;

// The tests put e-mail addresses to the session's SAML service and links to SSOTokenRetrieval. Ask
// and Link turn the main loop until the callback has run, so a test can use them like plain calls
// that return the answer. SetUp gives the server one user with single sign-on only and one who
// also has a password, then builds the session on that server. The mode words and the joining of
// token and link are checked in tables without a server.
constexpr const char* kSSOOnly = "sso@example.com";
constexpr const char* kBoth = "both@example.com";

class SignInModesTest : public ZEVTest::CallFrameworkFixture {
 protected:
  void SetUp() override {
    // Filled in before the base SetUp, so that the options are complete when the server is made.
    // The second user is added to the finished server instead.
    options_.samlUsers = {{kSSOOnly, "<Assertion/>"}};
    CallFrameworkFixture::SetUp();
    server_->AddUser(kBoth, "both secret");
    // The user already has a password from the line above; enabling single sign-on in addition
    // gives the account both ways to sign in.
    server_->EnableSingleSignOn(kBoth, "<Assertion/>");
    const std::string base = server_->BaseUrl();
    // Has to be stored before the session is created below, which takes the server's address from
    // this preference.
    ZEV::IPreferences::Instance()->SetSetting(Session::kWsServerBaseKey,
                                              std::wstring(base.begin(), base.end()));
    factory_.reset(new ZEVTest::TestServiceFactory(log_, false));
    ui_.reset(new ZEVTest::TestUIController(log_));
    session = Session::CreateInstance(ui_, factory_);
  }

  void TearDown() override {
    session->Shutdown();
    session.reset();
    factory_.reset();
    ui_.reset();
    ZEV::IPreferences::Instance()->DeleteSetting(Session::kWsServerBaseKey);
    CallFrameworkFixture::TearDown();
  }

  struct Verdict {
    SAML::UseSAMLRequestStatus status;
    std::wstring message;
  };

  Verdict Ask(const std::wstring& email) {
    bool answered = false;
    // The "?" is a message that no test expects, so an answer that did not set the verdict would
    // show up.
    Verdict verdict{SAML::kRequestFailed, L"?"};
    session->GetSAML()->AskIfEmailIsForSAMLUser(
        email, [&](SAML::UseSAMLRequestStatus status, const std::wstring& message) {
          answered = true;
          verdict = {status, message};
        });
    // The callback writes to this function's local variables by reference, so the function must
    // not return before it has run.
    RunMainLoopUntil([&] { return answered; });
    return verdict;
  }

  // The callback delivers the finished link and not the bare token, so after a failure there is
  // still a link to return.
  std::wstring Link(const std::wstring& url) {
    bool done = false;
    std::wstring link;
    SSOTokenRetrieval::Instance()->GetSSOToken(session, url, [&](const std::wstring& result) {
      done = true;
      link = result;
    });
    RunMainLoopUntil([&] { return done; });
    return link;
  }

  // The tests clear the rule before they add another for the same path, so that an earlier status
  // does not answer the next question.
  void FailNext(const std::string& path, int status) {
    server_->Faults().Add(ZEVRef::FaultInjector::Rule::Status(path, status, 100));
  }

  ZEVTest::ServiceLog log_;
  boost::shared_ptr<ZEVTest::TestServiceFactory> factory_;
  boost::shared_ptr<ZEVTest::TestUIController> ui_;
  boost::shared_ptr<Session> session;
};

TEST(SignInModesVerdictTest, ModeWordsGiveTheVerdict) {
  // Without SAML in the list the verdict is kNoSAML, also for an empty list. MANUAL or OWA beside
  // SAML makes it kSAMLOrOtherMode, whereas AD and KERBEROS do not count as another way. Order
  // does not matter, but case does: "saml" is not recognised.
  const struct {
    std::vector<std::wstring> modes;
    SAML::UseSAMLRequestStatus expected;
  } cases[] = {
      {{L"SAML"}, SAML::kSAMLOnly},
      {{L"SAML", L"AD"}, SAML::kSAMLOnly},
      {{L"AD", L"SAML", L"KERBEROS"}, SAML::kSAMLOnly},
      {{L"SAML", L"MANUAL"}, SAML::kSAMLOrOtherMode},
      {{L"OWA", L"SAML"}, SAML::kSAMLOrOtherMode},
      {{L"MANUAL"}, SAML::kNoSAML},
      {{L"MANUAL", L"OWA", L"AD"}, SAML::kNoSAML},
      {{}, SAML::kNoSAML},
      {{L"saml"}, SAML::kNoSAML},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, SAML::VerdictForModes(c.modes)) << testing::PrintToString(c.modes);
  }
}

TEST_F(SignInModesTest, TheServerAnswersGiveTheVerdicts) {
  const struct {
    const wchar_t* email;
    SAML::UseSAMLRequestStatus expected;
    const wchar_t* message;
  } cases[] = {
      {L"sso@example.com", SAML::kSAMLOnly, L""},
      {L"BOTH@example.com", SAML::kSAMLOrOtherMode, L""},
      {L"ada@example.com", SAML::kNoSAML, L""},
      {L"nobody@example.com", SAML::kNotRegistered, L"This e-mail address is not registered."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.email);
    const Verdict verdict = Ask(c.email);
    EXPECT_EQ(c.expected, verdict.status);
    EXPECT_EQ(c.message, verdict.message);
  }
}

TEST_F(SignInModesTest, FailuresGiveNotRegisteredOnlyFor500) {
  // A 500 is read as "not registered" even without the server's own error code; the code decides
  // only whether there is a message.
  FailNext("/users/auth-modes", 500);
  Verdict verdict = Ask(L"ada@example.com");
  EXPECT_EQ(SAML::kNotRegistered, verdict.status);
  EXPECT_EQ(L"", verdict.message) << "no error code 6025 in the answer";
  server_->Faults().Clear();

  FailNext("/users/auth-modes", 502);
  EXPECT_EQ(SAML::kRequestFailed, Ask(L"ada@example.com").status);
  server_->Faults().Clear();

  // Comes last because nothing can be asked afterwards. Here there is no HTTP status at all, and
  // the result is the same as for the 502.
  server_->Stop();
  verdict = Ask(L"ada@example.com");
  EXPECT_EQ(SAML::kRequestFailed, verdict.status);
  EXPECT_EQ(L"", verdict.message);
}

TEST_F(SignInModesTest, SuccessWithoutModeListFails) {
  bool done = false;
  bool success = true;
  const auto query = ZEV::WsGetAuthModes::CreateInstance(session, L"ada@example.com", [&](bool ok) {
    done = true;
    success = ok;
  });
  boost::shared_ptr<boost::property_tree::wptree> answer(new boost::property_tree::wptree);
  answer->put(L"userAuthModesResponse.message", L"no list");
  // The answer is handed straight to the query, so no call is sent and the callback has already
  // run when this returns. Status 200 is not enough: the body has the expected root but no list of
  // modes, and that counts as failure.
  query->OnCallComplete(200, answer);
  EXPECT_TRUE(done);
  EXPECT_FALSE(success);
  EXPECT_TRUE(query->GetAuthModes().empty());
}

TEST_F(SignInModesTest, TheTokenIsAppendedToTheLink) {
  // The session is not signed in yet, so the retrieval needs these credentials to get a token for
  // its own call.
  session->GetCredentials()->SetUsernameAndPassword(L"ada@example.com", L"correct horse");
  const std::wstring plain = L"https://www.tarnwick.com/upgrade";
  const std::wstring link = Link(plain);
  const std::wstring prefix = plain + L"?key=";
  ASSERT_EQ(prefix, link.substr(0, prefix.size())) << link;
  EXPECT_EQ(32u, link.size() - prefix.size()) << "the server's token, 16 bytes in hex";
  EXPECT_EQ(1, log_.Count("ui:signin 1")) << "fetching the token signed in first";

  const std::wstring withQuery = L"https://www.tarnwick.com/account?tab=plan";
  const std::wstring second = Link(withQuery);
  // The link already has a query, so the key is joined with "&" instead of "?". The 5 is the
  // length of "&key=".
  EXPECT_EQ(withQuery + L"&key=", second.substr(0, withQuery.size() + 5)) << second;
  EXPECT_NE(link.substr(prefix.size()), second.substr(withQuery.size() + 5))
      << "every link gets a fresh token";

  FailNext("/users/ssotoken", 500);
  EXPECT_EQ(withQuery, Link(withQuery)) << "a failed retrieval leaves the link as it is";
}

TEST(SSOTokenLinkTest, TheTokenIsPercentEncoded) {
  const struct {
    const wchar_t* url;
    const wchar_t* token;
    const wchar_t* expected;
  } cases[] = {
      {L"https://w.example/up", L"abc123", L"https://w.example/up?key=abc123"},
      {L"https://w.example/up?x=1", L"abc123", L"https://w.example/up?x=1&key=abc123"},
      {L"https://w.example/up", L"a+b/c=&d", L"https://w.example/up?key=a%2bb%2fc%3d%26d"},
      {L"https://w.example/up", L"t\u00e9 st", L"https://w.example/up?key=t%c3%a9%20st"},
      {L"https://w.example/up", L"", L"https://w.example/up"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, SSOTokenRetrieval::AppendToken(c.url, c.token)) << c.token;
  }
}

// The services of the test factory, but with the option calls sent to the server.
class ServerOptionsFactory : public ZEVTest::TestServiceFactory {
 public:
  using TestServiceFactory::TestServiceFactory;
  boost::shared_ptr<ZEV::IOptionCallManager> CreateOptionCallManager(
      const boost::shared_ptr<Session>& session) override {
    // The base version still runs but its result is dropped. The manager returned instead sends
    // through the session's own call manager, which therefore has to exist before the options are
    // created.
    TestServiceFactory::CreateOptionCallManager(session);
    return boost::make_shared<ZEV::ServerOptionCallManager>(session->GetCallManager());
  }
};

// The identity provider's page is the link the server pushes; until one arrived (or with no
// server to ask) it is the web site's own single-sign-on page.
TEST_F(SignInModesTest, SAMLLoginPageIsThePushedLinkElseTheWebSitesPage) {
  EXPECT_EQ(L"https://www.tarnwick.com/loginSSO", session->GetSAML()->GetUrlForSAMLLoginPage());

  // The first session never asks the server for options, so it has to be replaced by one whose
  // factory does. It is shut down before its factory is released.
  session->Shutdown();
  factory_.reset(new ServerOptionsFactory(log_, false));
  session = Session::CreateInstance(ui_, factory_);
  const std::string base = server_->BaseUrl();
  const std::wstring pushed = std::wstring(base.begin(), base.end()) + L"/web/loginSSO";
  // Polled, because the link arrives some time after the session is built; no sign-in is made for
  // it.
  EXPECT_TRUE(ZEVTest::WaitFor([&] {
    return session->GetSAML()->GetUrlForSAMLLoginPage() == pushed;
  })) << ZEV::WideToUTF8(session->GetSAML()->GetUrlForSAMLLoginPage());
}

}  // namespace
