/*
 * Adds the session's token and the request signature to workspace requests and signs in when
 * needed. FillHeaders prepares a send, and Reauthenticate asks for a new sign-in after a refusal;
 * both count their sign-ins in attemptCount_ and share tokenNumberUsed_, the number of the token
 * last sent or obtained. That number goes along with each login request, so it has to be updated
 * whenever a token is taken.
 */
#include "session/WsAuth.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "serverapi/IHTTPRequest.h"
#include "session/IAuthenticationSession.h"
#include "session/RequestSigning.h"

namespace ZEV {

namespace {
constexpr const wchar_t* kAuthTokenHeader = L"X-Auth-Token";
}

boost::shared_ptr<WsAuth> WsAuth::CreateInstance(boost::shared_ptr<IAuthenticationSession> session,
                                                 const std::wstring& signedText) {
  return boost::shared_ptr<WsAuth>(new WsAuth(std::move(session), signedText));
}

WsAuth::WsAuth(boost::shared_ptr<IAuthenticationSession> session, std::wstring signedText)
    : session_(std::move(session)), signedText_(std::move(signedText)) {}

// The count is shared: a sign-in in FillHeaders and one in Reauthenticate bring it to 2, and the
// next call of either throws before it does anything else.
void WsAuth::CheckAttemptLimit() {
  if (attemptCount_ >= MAX_LOGINS_ATTEMPTS) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSignIn,
                 L"WsAuth::Reauthenticate: Too many authentication calls");
    throw AuthenticationLoopingException();
  }
}

// A sign-in that succeeded but left no token is passed in as kLoginTimedOut and ends in the
// default branch as InternetException.
void WsAuth::ThrowLoginFailure(int status) {
  const std::int64_t code = session_->GetLoginController()->GetLastErrorCode();
  switch (status) {
    case ILoginController::kLoginFailed:
      throw InternetConnectionFailure(L"", static_cast<unsigned long>(code),
                                      INTERNETCONNECTIONFAILURE);
    case ILoginController::kLoginPasswordRefused:
      throw AuthenticationFailedException(401, AUTHENTICATIONFAILEDEXCEPTION);
    default:
      throw InternetException(L"", static_cast<unsigned long>(code), INTERNETEXCEPTION);
  }
}

void WsAuth::FillHeaders(IHTTPRequest* request) {
  CheckAttemptLimit();
  boost::shared_ptr<AuthtokenData> token = session_->GetAuthtoken();
  if (!token) {
    // Counted before the wait, so an attempt that fails or throws is used up too.
    ++attemptCount_;
    const ILoginController::LoginStatus status =
        session_->GetLoginController()->RequestLoginWithWait(0, false, tokenNumberUsed_);
    if (status != ILoginController::kLoginSuccess) {
      ThrowLoginFailure(status);
    }
    token = session_->GetAuthtoken();
    if (!token) {
      ThrowLoginFailure(ILoginController::kLoginTimedOut);
    }
  }
  // One record for both the header and the number, so a token dropped meanwhile by another
  // thread cannot mix two sign-ins.
  request->SetRequestHeader(kAuthTokenHeader, token->Authtoken());
  tokenNumberUsed_ = token->TokenNumber();
  SignRequest(request, signedText_);
}

bool WsAuth::Reauthenticate(int, IHTTPRequest*) {
  CheckAttemptLimit();
  ++attemptCount_;
  const ILoginController::LoginStatus status =
      session_->GetLoginController()->RequestLoginWithWait(0, false, tokenNumberUsed_);
  // A failed login is reported as false here, whereas FillHeaders throws for it.
  if (status != ILoginController::kLoginSuccess) {
    return false;
  }
  const boost::shared_ptr<AuthtokenData> token = session_->GetAuthtoken();
  if (!token) {
    ThrowLoginFailure(ILoginController::kLoginTimedOut);
  }
  tokenNumberUsed_ = token->TokenNumber();
  return true;
}

}  // namespace ZEV
