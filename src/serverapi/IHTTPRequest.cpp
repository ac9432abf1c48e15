/*
 * Creates requests on the Linux transport, asking the preferences for the extra CA file at each
 * call and passing an empty path when none is set.
 */
#include "serverapi/IHTTPRequest.h"

#include "foundation/IPreferences.h"
#include "platform/http/LinuxHTTPRequest.h"

namespace ZEV {

boost::shared_ptr<IHTTPRequest> IHTTPRequest::CreateRequest(const std::wstring& method,
                                                            const std::wstring& url) {
  const std::wstring caFile =
      IPreferences::Instance()->GetStringSetting(kHTTPTrustedCAFileKey, std::wstring());
  return boost::shared_ptr<IHTTPRequest>(new LinuxHTTPRequest(method, url, caFile));
}

}  // namespace ZEV
