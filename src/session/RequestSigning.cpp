/*
 * Adds the security signature header to a request. The preference is read on every call, so a
 * change applies from the next request without a restart.
 */
#include "session/RequestSigning.h"

#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "serverapi/IHTTPRequest.h"
#include "serverapi/ZOAPI.h"
#include "session/DesktopAPISecuritySignature.h"

namespace ZEV {

void SignRequest(IHTTPRequest* request, const std::wstring& signedText) {
  if (!IPreferences::Instance()->GetBoolSetting(Debug::kUseAPISecurity, true)) {
    return;
  }
  request->SetRequestHeader(ZOAPI::kAPISecurityHeader,
                            DesktopAPISecuritySignature().GenerateAPISecuritySignature(signedText));
}

}  // namespace ZEV
