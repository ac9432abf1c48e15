/*
 * Puts the session's user name and password on a request and then signs it with the text fixed at
 * construction. The pair is read from the session for each request, so a changed password counts
 * from the next request on.
 */
#include "session/BasicAuth.h"

#include "serverapi/IHTTPRequest.h"
#include "session/IAuthenticationSession.h"
#include "session/RequestSigning.h"

namespace ZEV {

boost::shared_ptr<BasicAuth> BasicAuth::CreateInstance(
    boost::shared_ptr<IAuthenticationSession> session, const std::wstring& signedText) {
  return boost::shared_ptr<BasicAuth>(new BasicAuth(std::move(session), signedText));
}

BasicAuth::BasicAuth(boost::shared_ptr<IAuthenticationSession> session, std::wstring signedText)
    : session_(std::move(session)), signedText_(std::move(signedText)) {}

void BasicAuth::FillHeaders(IHTTPRequest* request) {
  std::wstring username;
  std::wstring password;
  session_->GetBasicCredentials(username, password);
  // A user name without a password is not sent; the request is then only signed.
  if (!password.empty()) {
    request->SetBasicCredentials(username, password);
  }
  SignRequest(request, signedText_);
}

}  // namespace ZEV
