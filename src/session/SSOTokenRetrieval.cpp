/*
 * Fetches a single-sign-on token for a link and hands the extended link to a callback. GetSSOToken
 * starts one server call per request and keeps link and callback inside that call's completion, so
 * requests share no state. The completion passes whatever token it found to AppendToken, which
 * also covers failure, since an empty token leaves the link alone.
 */
#include "session/SSOTokenRetrieval.h"

#include <boost/property_tree/ptree.hpp>

#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "serverapi/URLEncoding.h"
#include "session/WsGetSSOTokenCall.h"

namespace ZEV {

boost::shared_ptr<SSOTokenRetrieval> SSOTokenRetrieval::mInstance;

boost::shared_ptr<SSOTokenRetrieval> SSOTokenRetrieval::Instance() {
  if (!mInstance) {
    mInstance.reset(new SSOTokenRetrieval());
  }
  return mInstance;
}

void SSOTokenRetrieval::GetSSOToken(const boost::shared_ptr<ILoginSession>& session,
                                    const std::wstring& url, LinkCallback done) {
  // Without a session the callback runs before this method returns, so callers must be ready for
  // it at once.
  if (!session) {
    if (done) {
      done(url);
    }
    return;
  }
  // The completion runs after the call object was made; it reaches the object through this
  // holder without keeping it alive in a cycle.
  const boost::shared_ptr<boost::weak_ptr<WsGetSSOTokenCall>> holder(
      new boost::weak_ptr<WsGetSSOTokenCall>);
  const boost::shared_ptr<WsGetSSOTokenCall> call =
      WsGetSSOTokenCall::CreateInstance(session, [holder, url, done](bool success) {
        std::wstring token;
        const boost::shared_ptr<WsGetSSOTokenCall> finished = holder->lock();
        if (success && finished && finished->Response()) {
          // The default makes a missing node look like a failed call: the token stays empty.
          token = finished->Response()->get<std::wstring>(L"ssoTokenResponse.ssoToken", L"");
        }
        if (token.empty()) {
          ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSignIn,
                       L"SSOTokenRetrieval: no single-sign-on token; opening the link as it is");
        }
        if (done) {
          done(AppendToken(url, token));
        }
      });
  *holder = call;
  // The holder must be filled before the call starts; otherwise the completion would find no call
  // object and discard a good token.
  call->ExecuteCall();
}

// With token "abc", "page" becomes "page?key=abc" and "page?a=1" becomes "page?a=1&key=abc".
std::wstring SSOTokenRetrieval::AppendToken(const std::wstring& url, const std::wstring& token) {
  if (token.empty()) {
    return url;
  }
  return url + (url.find(L'?') == std::wstring::npos ? L"?" : L"&") + L"key=" +
         URLEncodeParameter(token);
}

}  // namespace ZEV
