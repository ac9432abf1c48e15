/*
 * Picks the secret store at run time: the Secret Service backed by a file when both can be used,
 * one of them alone when the other cannot, and a null pointer when neither can, so callers must
 * check the result.
 */
#include <boost/make_shared.hpp>

#include "foundation/IKeychain.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "platform/keychain/FallbackKeychain.h"
#include "platform/keychain/FileKeychain.h"
#include "platform/keychain/SecretServiceKeychain.h"

namespace ZEV {

boost::shared_ptr<IKeychain> IKeychain::CreateDefault() {
  std::string reason;
  const bool secretService = SecretServiceKeychain::Probe(reason);
  std::string path;
  try {
    path = FileKeychain::DefaultPath();
  } catch (const std::exception& e) {
    // Only a warning while the Secret Service can still serve; an error when no store is left and
    // the result is null.
    ZEVLOG_WRITE(secretService ? ZEVLOG::kWarn : ZEVLOG::kError, ZEVLOG::kConfig,
                 L"No place to keep secrets in a file: " << UTF8ToWide(e.what()));
    return secretService ? boost::make_shared<SecretServiceKeychain>()
                         : boost::shared_ptr<IKeychain>();
  }
  if (secretService) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kConfig, L"Secrets are kept in the Secret Service");
    // Building the FileKeychain only records the path; the file is not touched until a call
    // reaches that store.
    return boost::make_shared<FallbackKeychain>(boost::make_shared<SecretServiceKeychain>(),
                                                boost::make_shared<FileKeychain>(path));
  }
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kConfig,
               L"Secret Service not available (" << UTF8ToWide(reason)
                                                 << L"); secrets are protected by file "
                                                    L"permissions only, in "
                                                 << UTF8ToWide(path));
  return boost::make_shared<FileKeychain>(path);
}

}  // namespace ZEV
