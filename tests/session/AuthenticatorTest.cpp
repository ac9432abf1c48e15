// The three authenticators and their factory: which headers each puts on a request, when the
// token authenticator signs in, and how many sign-ins one call may make.

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "serverapi/IHTTPRequest.h"
#include "session/AuthenticatorFactory.h"
#include "session/BasicAuth.h"
#include "session/IAuthenticationSession.h"
#include "session/WsAuth.h"
#include "session/WsNoAuth.h"

namespace {

using ZEV::ILoginController;

// Records what an authenticator puts on it; sends nothing.
class RecordingRequest : public ZEV::IHTTPRequest {
 public:
  // Setting a header twice keeps the last value, so the size counts distinct names. Reading with
  // [] adds a missing name, so the tests check size or count before they look at values.
  std::map<std::wstring, std::wstring> headers;
  std::wstring user, password;
  // Tells a request that was given credentials from one that was not, which empty user and
  // password strings alone could not.
  bool credentials = false;

  void SetRequestHeader(const std::wstring& name, const std::wstring& value) override {
    headers[name] = value;
  }
  void SetBasicCredentials(const std::wstring& u, const std::wstring& p) override {
    credentials = true;
    user = u;
    password = p;
  }
  // From here on the overrides only complete the interface so that the class can be instantiated;
  // they ignore their arguments and answer with empty or zero values.
  void SetAuthenticator(boost::shared_ptr<ZEV::IAuthenticator>) override {}
  void SetResponseHandler(boost::shared_ptr<ZEV::IResponseHandler>) override {}
  boost::shared_ptr<ZEV::IResponseHandler> GetResponseHandler() override { return {}; }
  void SetRequestContentType(const std::wstring&) override {}
  void SetProxySettings(boost::shared_ptr<ZEV::ProxySettingsData>) override {}
  void SetKeepConnection(bool) override {}
  unsigned long GetTimeout() override { return 0; }
  void SetTimeout(unsigned long) override {}
  void SendRequest() override {}
  void CancelRequest() override {}
  void SendRequest(boost::shared_ptr<ZEV::IInputStream>, unsigned long long) override {}
  void SendRequest(const void*, unsigned long long) override {}
  std::wstring GetResponseHeader(const std::wstring&) override { return L""; }
  std::wstring GetAllResponseHeaders() override { return L""; }
  int GetHTTPResponseCode() override { return 0; }
  std::wstring GetResponseContentType() override { return L""; }
  int GetPlatformSpecificErrorCode() override { return 0; }
  boost::shared_ptr<ZEV::IInputStream> GetResponse() override { return {}; }
  void Close() override {}
};

// Declared ahead because the controller and the session refer to each other. The controller's
// sign-in method is defined below the session, where the session's members are known.
class ScriptedSession;

// Answers sign-in requests from a script; a success hands the session a new numbered token.
class ScriptedLoginController : public ILoginController {
 public:
  explicit ScriptedLoginController(ScriptedSession& session) : session_(session) {}
  LoginStatus RequestLoginWithWait(std::uint32_t, bool, std::int64_t last) override;
  void TokenWasInvalid(std::int64_t) override {}
  // A fixed code, which the time-out case expects to find again in the exception.
  std::int64_t GetLastErrorCode() override { return 80024; }

  // Outcomes still to be given, taken from the front, one per sign-in; once it is empty, sign-ins
  // fail.
  std::deque<LoginStatus> script;
  std::vector<std::int64_t> requests;  // the last token numbers passed
  // The number of the last token handed out. It is raised before use, so the first success gives
  // "token1" with number 1.
  std::int64_t number = 0;

 private:
  // A plain reference, because the session holds the controller by shared pointer; a shared
  // pointer back would keep both alive for ever.
  ScriptedSession& session_;
};

class ScriptedSession : public ZEV::IAuthenticationSession {
 public:
  // The session is still under construction here, which is fine as long as the controller's
  // constructor only stores the reference.
  ScriptedSession() : controller_(new ScriptedLoginController(*this)) {}
  std::wstring WSServerBase() const override { return L"http://127.0.0.1:1"; }
  bool IsSyncStopped() override { return false; }
  // Hands out a copy, or null when nobody is signed in, so a caller's token does not share state
  // with the session's.
  boost::shared_ptr<ZEV::AuthtokenData> GetAuthtoken() override {
    return token ? token->Copy() : nullptr;
  }
  // Needs a token that is not null, since it is dereferenced to make the copy.
  void SetAuthToken(const boost::shared_ptr<ZEV::AuthtokenData>& t) override { token = t->Copy(); }
  boost::shared_ptr<ILoginController> GetLoginController() override { return controller_; }
  void GetBasicCredentials(std::wstring& u, std::wstring& p) override {
    u = user;
    p = password;
  }
  ScriptedLoginController& Controller() { return *controller_; }

  boost::shared_ptr<ZEV::AuthtokenData> token;
  std::wstring user = L"ada@example.com";
  // Empty unless a test sets it; the basic authenticator then adds no credentials.
  std::wstring password;

 private:
  boost::shared_ptr<ScriptedLoginController> controller_;
};

// Records the token number, takes the next outcome and, on success only, stores the new token in
// the session before returning. The caller can therefore fetch the token as soon as it sees
// success; other outcomes leave the session's token alone.
ILoginController::LoginStatus ScriptedLoginController::RequestLoginWithWait(std::uint32_t, bool,
                                                                            std::int64_t last) {
  requests.push_back(last);
  const LoginStatus status = script.empty() ? kLoginFailed : script.front();
  if (!script.empty()) {
    script.pop_front();
  }
  if (status == kLoginSuccess) {
    ++number;
    session_.SetAuthToken(boost::shared_ptr<ZEV::AuthtokenData>(new ZEV::AuthtokenData(
        L"token" + std::to_wstring(number), ZEV::AuthtokenData::kLoginController, number)));
  }
  return status;
}

class AuthenticatorTest : public testing::Test {
 protected:
  void TearDown() override {
    // Preferences are shared by the whole process, so a signing switch left off here would break
    // later tests that expect a signature.
    ZEV::IPreferences::Instance()->DeleteSetting(ZEV::Debug::kUseAPISecurity);
  }
  boost::shared_ptr<ScriptedSession> session_{new ScriptedSession};
};

// With a token at hand no sign-in may be asked for, and the authenticator must remember the number
// of the token it used, here 7. The signature is checked by its length of 96 characters, not by
// its value.
TEST_F(AuthenticatorTest, SignedInTokenCallAddsTokenAndSignatureOnly) {
  session_->token.reset(new ZEV::AuthtokenData(L"abc", ZEV::AuthtokenData::kLoginController, 7));
  const auto auth = ZEV::WsAuth::CreateInstance(session_, L"GET/workspace");
  RecordingRequest request;
  auth->FillHeaders(&request);
  EXPECT_EQ(2u, request.headers.size());
  EXPECT_EQ(L"abc", request.headers[L"X-Auth-Token"]);
  EXPECT_EQ(96u, request.headers[L"X-Zqi-Signature"].size());
  EXPECT_FALSE(request.credentials);
  EXPECT_TRUE(session_->Controller().requests.empty());
  EXPECT_EQ(7, auth->GetLastTokenNumberUsed());
}

TEST_F(AuthenticatorTest, FailedSignInWithoutTokenEndsTheSendWithTheOutcomesException) {
  // With no token in the session, filling the headers has to sign in first, so the one scripted
  // outcome decides how the call ends.
  auto fill = [&](ILoginController::LoginStatus status) {
    session_->Controller().script = {status};
    RecordingRequest request;
    ZEV::WsAuth::CreateInstance(session_, L"GET/workspace")->FillHeaders(&request);
    return request.headers.size();
  };
  try {
    fill(ILoginController::kLoginPasswordRefused);
    FAIL();
  } catch (const ZEV::AuthenticationFailedException& e) {
    EXPECT_EQ(401u, e.GetHTTPResponse());
  }
  EXPECT_THROW(fill(ILoginController::kLoginFailed), ZEV::InternetConnectionFailure);
  // The handler for connection failures stands first so that a time-out reported as one fails the
  // test instead of reaching the general handler. The code 80024 comes from the controller's last
  // error.
  try {
    fill(ILoginController::kLoginTimedOut);
    FAIL();
  } catch (const ZEV::InternetConnectionFailure&) {
    FAIL() << "a time-out is no connection failure";
  } catch (const ZEV::InternetException& e) {
    EXPECT_EQ(80024u, e.GetErrorCode());
  }
  // Success comes last because it leaves a token in the session, after which a further fill would
  // need no sign-in.
  EXPECT_EQ(2u, fill(ILoginController::kLoginSuccess));
}

// The first fill sends "old", number 0; its refusal brings token1, whose refusal brings a second
// sign-in. The third fill throws although the script still holds a success, so the limit lies in
// the authenticator and not in the outcomes.
TEST_F(AuthenticatorTest, TokenRefusedTwiceMakesTwoSignInsThenLoops) {
  session_->Controller().script = {ILoginController::kLoginSuccess, ILoginController::kLoginSuccess,
                                   ILoginController::kLoginSuccess};
  session_->token.reset(new ZEV::AuthtokenData(L"old", ZEV::AuthtokenData::kLoginController, 0));
  session_->Controller().number = 0;
  const auto auth = ZEV::WsAuth::CreateInstance(session_, L"GET/workspace");
  RecordingRequest first;
  auth->FillHeaders(&first);
  EXPECT_TRUE(auth->Reauthenticate(401, &first));
  RecordingRequest second;
  auth->FillHeaders(&second);
  EXPECT_EQ(L"token1", second.headers[L"X-Auth-Token"]);
  EXPECT_TRUE(auth->Reauthenticate(401, &second));
  EXPECT_EQ((std::vector<std::int64_t>{0, 1}), session_->Controller().requests)
      << "each sign-in names the token that was refused";
  RecordingRequest third;
  EXPECT_THROW(auth->FillHeaders(&third), ZEV::AuthenticationLoopingException);
  EXPECT_THROW(auth->Reauthenticate(401, &third), ZEV::AuthenticationLoopingException);
}

// Here the fill uses the existing token, and the scripted refusal meets the renewal. A failed
// renewal is told by the return value, where a failed first sign-in throws.
TEST_F(AuthenticatorTest, FailedRenewalAnswersFalse) {
  session_->token.reset(new ZEV::AuthtokenData(L"t", ZEV::AuthtokenData::kLoginController, 3));
  session_->Controller().script = {ILoginController::kLoginPasswordRefused};
  const auto auth = ZEV::WsAuth::CreateInstance(session_, L"GET/workspace");
  RecordingRequest request;
  auth->FillHeaders(&request);
  EXPECT_FALSE(auth->Reauthenticate(401, &request));
}

TEST_F(AuthenticatorTest, NoCredentialAndBasicAuthenticators) {
  RecordingRequest unauthenticated;
  const auto none = ZEV::WsNoAuth::CreateInstance(session_, L"GET/system/links");
  none->FillHeaders(&unauthenticated);
  EXPECT_EQ(1u, unauthenticated.headers.count(L"X-Zqi-Signature"));
  EXPECT_EQ(1u, unauthenticated.headers.size());
  EXPECT_FALSE(none->Reauthenticate(401, &unauthenticated));
  EXPECT_EQ(0, none->GetLastTokenNumberUsed());

  // The same object is filled before and after the password is set, which shows that credentials
  // are read from the session at each fill and not kept from creation.
  const auto basic = ZEV::BasicAuth::CreateInstance(session_, L"GET/users/logintoken");
  RecordingRequest withoutPassword;
  basic->FillHeaders(&withoutPassword);
  EXPECT_FALSE(withoutPassword.credentials);
  EXPECT_EQ(1u, withoutPassword.headers.count(L"X-Zqi-Signature"));

  session_->password = L"secret";
  RecordingRequest withPassword;
  basic->FillHeaders(&withPassword);
  EXPECT_TRUE(withPassword.credentials);
  EXPECT_EQ(L"ada@example.com", withPassword.user);
  EXPECT_EQ(L"secret", withPassword.password);
  EXPECT_FALSE(basic->Reauthenticate(401, &withPassword));
}

TEST_F(AuthenticatorTest, SigningOffLeavesTheSignatureOut) {
  ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kUseAPISecurity, false);
  // The token authenticator needs this token: without it, it would ask the empty script for a
  // sign-in and throw before the headers could be checked.
  session_->token.reset(new ZEV::AuthtokenData(L"abc", ZEV::AuthtokenData::kLoginController, 1));
  session_->password = L"secret";
  for (int type : {0, 1, 2, 3, 5}) {
    RecordingRequest request;
    ZEV::AuthenticatorFactory::CreateAuthenticator(
        static_cast<ZEV::AuthenticatorFactory::AuthenticationType>(type), session_, L"", L"GET/x")
        ->FillHeaders(&request);
    EXPECT_EQ(0u, request.headers.count(L"X-Zqi-Signature")) << type;
  }
}

// Type 1 gives the token authenticator and type 2 the one without credentials; the other types
// tried, 0, 3, 5 and 8, give the basic one. The cast yields null for a different class, which
// counts as false.
TEST_F(AuthenticatorTest, FactoryChoosesByType) {
  auto make = [&](int type) {
    return ZEV::AuthenticatorFactory::CreateAuthenticator(
        static_cast<ZEV::AuthenticatorFactory::AuthenticationType>(type), session_, L"", L"");
  };
  EXPECT_TRUE(boost::dynamic_pointer_cast<ZEV::WsAuth>(make(1)));
  EXPECT_TRUE(boost::dynamic_pointer_cast<ZEV::WsNoAuth>(make(2)));
  for (int type : {0, 3, 5, 8}) {
    EXPECT_TRUE(boost::dynamic_pointer_cast<ZEV::BasicAuth>(make(type))) << type;
  }
}

}  // namespace
