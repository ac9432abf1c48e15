#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "serverapi/SUpdateManifest.h"

namespace ZEV {

class ServerCallManager;

// Asks the service which agent version is the newest: GET "/system/updates" without
// credentials with "licenseKey" (the manifest name) and "currentVersion", or, when the
// preference "AutoUpdateManifestURL" is set, a GET of exactly that URL with no arguments.
// "forceUpdate" makes the update mandatory unless its text is exactly "false". The archive the
// manifest points at is checked by its signature where it is installed, not here.
//
// Thread contract: synchronous on the caller's thread (the update agent's); no shared state.
class UpdateManifestQuery {
 public:
  static constexpr const wchar_t* kManifestURLKey = L"AutoUpdateManifestURL";

  // Failures of the request pass unchanged; an answer without one of the five elements gives
  // UnexpectedServerResponseException and no record.
  static boost::shared_ptr<SUpdateManifest> GetUpdateManifest(
      boost::shared_ptr<ServerCallManager> manager, const std::wstring& manifestName,
      const std::wstring& currentVersion);
};

}  // namespace ZEV
