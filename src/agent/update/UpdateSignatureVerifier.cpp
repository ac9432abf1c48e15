/*
 * Turns a PEM public key into DER once, at construction, and checks signatures against it. Verify
 * reads a file and hands its bytes to VerifyContent, where the check is made. Each check decodes
 * its own key object from the stored DER, so concurrent calls share only a string that does not
 * change.
 */
#include "agent/update/UpdateSignatureVerifier.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <memory>

#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

constexpr std::size_t kEd25519SignatureSize = 64;

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ContextDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

std::string LoadEd25519KeyDer(const std::string& pem) {
  if (pem.empty()) {
    return std::string();
  }
  // The BIO reads straight from `pem` without copying it, so the text must outlive it.
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Key key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    // OpenSSL keeps errors in a queue per thread; left there, they could be taken for the failure
    // of a later call.
    ERR_clear_error();
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kUpdate,
                 L"The update signing key is not an Ed25519 public key; no update is accepted");
    return std::string();
  }
  // The first call only measures. The second writes and moves `out` past the end, which is why a
  // separate pointer is passed.
  const int length = i2d_PUBKEY(key.get(), nullptr);
  std::string der(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  auto* out = reinterpret_cast<unsigned char*>(&der[0]);
  if (length <= 0 || i2d_PUBKEY(key.get(), &out) != length) {
    ERR_clear_error();
    return std::string();
  }
  return der;
}

}  // namespace

UpdateSignatureVerifier::UpdateSignatureVerifier(const std::string& publicKeyPem)
    : publicKeyDer_(LoadEd25519KeyDer(publicKeyPem)) {}

bool UpdateSignatureVerifier::HasSignatureForm(const std::string& signature) {
  return signature.size() == kEd25519SignatureSize;
}

bool UpdateSignatureVerifier::Verify(const std::wstring& filePath,
                                     const std::string& signature) const {
  // Tested here as well as in VerifyContent, so that a 63-byte signature, say, is refused before
  // the whole file is read.
  if (!HasKey() || !HasSignatureForm(signature)) {
    return false;
  }
  // Ed25519 signs the message itself, not a digest of it, so the whole file is read.
  std::ifstream file(WideToUTF8(filePath), std::ios::binary);
  if (!file) {
    return false;
  }
  const std::string content((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
  // Reaching the end is normal; bad() tells a read error, after which `content` may be cut short.
  if (file.bad()) {
    return false;
  }
  return VerifyContent(content, signature);
}

bool UpdateSignatureVerifier::VerifyContent(const std::string& content,
                                            const std::string& signature) const {
  if (!HasKey() || !HasSignatureForm(signature)) {
    return false;
  }
  // d2i_PUBKEY advances the pointer it is given, so it gets a local one.
  const auto* der = reinterpret_cast<const unsigned char*>(publicKeyDer_.data());
  Key key(d2i_PUBKEY(nullptr, &der, static_cast<long>(publicKeyDer_.size())));
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
  // The digest argument is null because Ed25519 takes none, and the message goes in with a single
  // call. Only 1 means valid: 0 and negative results are both failures, hence the explicit
  // comparison.
  const bool valid =
      key && context &&
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                       signature.size(), reinterpret_cast<const unsigned char*>(content.data()),
                       content.size()) == 1;
  ERR_clear_error();
  return valid;
}

}  // namespace ZEV
