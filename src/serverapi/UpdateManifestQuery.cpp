/*
 * Fetches the update manifest with one blocking call and copies it into a new record. A preference
 * decides between the service's own method and an absolute URL; both answers are read the same
 * way. The request runs outside the try block, so its exceptions leave without being logged here,
 * while failures in reading the answer are logged and sorted by type.
 */
#include "serverapi/UpdateManifestQuery.h"

#include <boost/property_tree/ptree.hpp>
#include <stdexcept>

#include "foundation/DecimalText.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "serverapi/IServerCall.h"
#include "serverapi/ServerCallManager.h"
#include "serverapi/ZOAPI.h"

namespace ZEV {

boost::shared_ptr<SUpdateManifest> UpdateManifestQuery::GetUpdateManifest(
    boost::shared_ptr<ServerCallManager> manager, const std::wstring& manifestName,
    const std::wstring& currentVersion) {
  using Tree = boost::property_tree::wptree;
  const std::wstring url = IPreferences::Instance()->GetStringSetting(kManifestURLKey, L"");
  boost::shared_ptr<Tree> arguments(new Tree);
  const std::wstring apiPath = ZOAPI::GetAPIPathString(ZOAPI::kGET, ZOAPI::kGetUpdates);
  boost::shared_ptr<IServerCall> call;
  if (url.empty()) {
    arguments->push_back(Tree::value_type(L"licenseKey", Tree(manifestName)));
    arguments->push_back(Tree::value_type(L"currentVersion", Tree(currentVersion)));
    call = manager->CreateCall(ServerCallManager::kUnauthenticatedAPI, ServerCallManager::kGET,
                               ZOAPI::GetMethodString(ZOAPI::kGetUpdates), apiPath, arguments,
                               nullptr);
  } else {
    // `arguments` is still the empty tree here: the manifest name and version are not passed on.
    call = manager->CreateCall(ServerCallManager::kAbsoluteURLBodyArguments,
                               ServerCallManager::kGET, url, apiPath, arguments, nullptr);
  }
  const auto answer = call->ExecuteSynchronousCall();
  try {
    const Tree& info = answer->get_child(L"updateInfo");
    boost::shared_ptr<SUpdateManifest> manifest(new SUpdateManifest);
    manifest->WhatsNewUrl = info.get<std::wstring>(L"whatsNewURL");
    manifest->UpdateDescription = info.get<std::wstring>(L"updateDescription");
    manifest->DownloadUrl = info.get<std::wstring>(L"downloadUrl");
    manifest->NewestVersion = info.get<std::wstring>(L"newestVersion");
    // The comparison is exact: "False" or an empty element also forces the update.
    manifest->ForceUpdate = info.get<std::wstring>(L"forceUpdate") != L"false";
    // Optional; a size that is not a whole number of bytes is a malformed manifest.
    if (const auto size = info.get_optional<std::wstring>(L"downloadSize")) {
      // Zero is refused like unreadable text. The exception is caught below and leaves as
      // UnexpectedServerResponseException. Without the element, ArchiveSize keeps its initial
      // value.
      if (!ParseDecimalUInt64(*size, manifest->ArchiveSize) || manifest->ArchiveSize == 0) {
        throw std::invalid_argument("downloadSize is not a number of bytes");
      }
    }
    return manifest;
  } catch (const ApplicationException& e) {
    // This handler stands before the general one so that application exceptions keep their type.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerAPI,
                 L"GetUpdateManifest: " << UTF8ToWide(e.what()));
    throw;
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerAPI,
                 L"Error parsing the server XML - " << UTF8ToWide(e.what()));
    throw UnexpectedServerResponseException();
  }
}

}  // namespace ZEV
