// ctest-label: component
// How the two login calls read the answers the service may give, against a scripted server.

#include <gtest/gtest.h>

#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/ProductStrings.h"
#include "foundation/TestAppManager.h"
#include "serverapi/LoopbackServers.h"
#include "session/SAMLLoginCall.h"
#include "session/SessionTestSupport.h"
#include "session/WsGetLoginTokenCall.h"

namespace {

// The status and body the server gives to the next request.
struct Answer {
  int status;
  std::string body;
};

class LoginCallsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Reads the answer when a request arrives, so a test can change it between calls without a
    // restart. The calls are synchronous, so the test sets it only while no request is under way.
    auto handler = [this](const httplib::Request&, httplib::Response& res) {
      res.status = answer_.status;
      res.set_content(answer_.body, "application/xml");
    };
    // The pattern matches every path, and both verbs share the handler, so these tests do not
    // check which address a call uses.
    server_.Http().Get(".*", handler);
    server_.Http().Post(".*", handler);
    server_.Start();
    session_ = ZEVTest::TestSession::Create("http://127.0.0.1:" + std::to_string(server_.Port()),
                                            L"ada@example.com", L"pw");
  }
  void TearDown() override {
    session_->Shutdown();
    // The certificate and its flag are stored settings, which would carry over into the next test.
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::kSAMLCertKey);
    ZEV::IPreferences::Instance()->DeleteSetting(L"IsSAML");
  }

  // Members are destroyed in reverse order: the session goes first, then the answer and the
  // server, and the application manager last.
  ZEVTest::ScopedTestAppManager appManager_;
  ZEVTest::LoopbackServer<> server_;
  Answer answer_;
  boost::shared_ptr<ZEVTest::TestSession> session_;
};

// The reported status is not always the one received. An error body keeps it, so a 200 with code
// 77 stays 200 with an empty token. A body of neither known form gives 500 and the no-access
// message, whether the server said 503 or 200.
TEST_F(LoginCallsTest, TokenCallReadsTokenOrErrorDetails) {
  struct Case {
    Answer answer;
    const wchar_t* token;
    unsigned status;
    const wchar_t* message;
    std::int64_t code;
  };
  const Case cases[] = {
      {{200, "<authenticationToken><token>abc</token></authenticationToken>"}, L"abc", 200, L"", 0},
      {{200,
        "<authenticationResponse><message>locked</message><errorCode>77</errorCode>"
        "</authenticationResponse>"},
       L"",
       200,
       L"locked",
       77},
      {{401,
        "<authenticationResponse><message>wrong</message><errorCode>80024</errorCode>"
        "</authenticationResponse>"},
       L"",
       401,
       L"wrong",
       80024},
      {{503, "<other/>"}, L"", 500, ZEV::String::kServerNoAccessErrorMsg, 0},
      {{200, "<other/>"}, L"", 500, ZEV::String::kServerNoAccessErrorMsg, 0},
  };
  for (const Case& c : cases) {
    answer_ = c.answer;
    const auto call = ZEV::WsGetLoginTokenCall::CreateInstance(session_);
    EXPECT_EQ(c.token, call->ExecuteSynchronousCall()) << c.answer.body;
    EXPECT_EQ(c.status, call->HttpStatus()) << c.answer.body;
    EXPECT_EQ(c.message, call->ErrorMessage()) << c.answer.body;
    EXPECT_EQ(c.code, call->ErrorCode()) << c.answer.body;
  }
}

// With status 420 the error code decides: 16342 and 6315 drop the certificate, 12 keeps it. A 401
// drops it even with code 12, and so does a 420 whose body is not XML, reported as 500. A 200
// without a token is reported as 401 but keeps it.
TEST_F(LoginCallsTest, SAMLCallForgetsTheCertificateOnlyWhenRefused) {
  struct Case {
    Answer answer;
    bool kept;
    const wchar_t* token;
    unsigned status;
  };
  const std::string refused = "<authenticationResponse><message>no</message><errorCode>";
  const Case cases[] = {
      {{200, "<authenticationResponse><authToken>t</authToken></authenticationResponse>"},
       true,
       L"t",
       200},
      {{200, "<authenticationResponse/>"}, true, L"", 401},
      {{420, refused + "16342</errorCode></authenticationResponse>"}, false, L"", 420},
      {{420, refused + "6315</errorCode></authenticationResponse>"}, false, L"", 420},
      {{420, refused + "12</errorCode></authenticationResponse>"}, true, L"", 420},
      {{420, "not xml"}, false, L"", 500},
      {{401, refused + "12</errorCode></authenticationResponse>"}, false, L"", 401},
  };
  for (const Case& c : cases) {
    // Stored again for each row, because an earlier row may have deleted it and a kept certificate
    // could then not be told from a lost one.
    session_->GetSAML()->SetSAMLCert(L"<Assertion/>");
    answer_ = c.answer;
    const auto call =
        ZEV::SAMLLoginCall::CreateInstance(session_, L"<Assertion/>", L"sso@example.com");
    EXPECT_EQ(c.token, call->ExecuteSynchronousCall()) << c.answer.body;
    EXPECT_EQ(c.status, call->HttpStatus()) << c.answer.body;
    EXPECT_EQ(c.kept, session_->GetSAML()->HasSAMLCert()) << c.answer.body;
  }
}

}  // namespace
