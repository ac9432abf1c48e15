#include "platform/http/CurlTrust.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

// Runs after libcurl has set up the context with the system store, so the
// file's authorities are trusted in addition to it.
CURLcode AddTrustedAuthorities(CURL*, void* sslContext, void* userData) {
  const auto* path = static_cast<const std::string*>(userData);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  if (store == nullptr || X509_STORE_load_file(store, path->c_str()) != 1) {
    ERR_clear_error();
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
                 L"cannot load the trusted certificate authorities from " << UTF8ToWide(*path));
    return CURLE_SSL_CACERT_BADFILE;
  }
  return CURLE_OK;
}

}  // namespace

void ConfigureTrust(CURL* curl, const std::string& extraCAFile) {
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!extraCAFile.empty()) {
    // A cached store would be shared with transfers that do not trust the file.
    curl_easy_setopt(curl, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &AddTrustedAuthorities);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, const_cast<std::string*>(&extraCAFile));
  }
}

}  // namespace ZEV
