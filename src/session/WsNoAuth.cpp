/*
 * Sends requests with just the signature made from signedText_; Reauthenticate declines at once,
 * without a sign-in, and the token number is a constant 0 because no token is used.
 */
#include "session/WsNoAuth.h"

#include "session/IAuthenticationSession.h"
#include "session/RequestSigning.h"

namespace ZEV {

boost::shared_ptr<WsNoAuth> WsNoAuth::CreateInstance(
    boost::shared_ptr<IAuthenticationSession> session, const std::wstring& signedText) {
  return boost::shared_ptr<WsNoAuth>(new WsNoAuth(std::move(session), signedText));
}

WsNoAuth::WsNoAuth(boost::shared_ptr<IAuthenticationSession> session, std::wstring signedText)
    : session_(std::move(session)), signedText_(std::move(signedText)) {}

void WsNoAuth::FillHeaders(IHTTPRequest* request) { SignRequest(request, signedText_); }

bool WsNoAuth::Reauthenticate(int, IHTTPRequest*) { return false; }

}  // namespace ZEV
