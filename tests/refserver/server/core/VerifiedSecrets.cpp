/*
 * Puts a bounded memory in front of SecretMatches. A remembered pair returns at once and a fresh
 * match is added, but a mismatch is not kept, so a wrong password pays for the slow hash each
 * time.
 */
#include "core/VerifiedSecrets.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "core/RandomText.h"
#include "core/Secrets.h"

namespace ZEVRef {

VerifiedSecrets::VerifiedSecrets() : key_(RandomHex(32)) {}

std::string VerifiedSecrets::Digest(const std::string& secret) const {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()),
       reinterpret_cast<const unsigned char*>(secret.data()), secret.size(), out, &length);
  return std::string(reinterpret_cast<const char*>(out), length);
}

bool VerifiedSecrets::Matches(const std::string& secret, const std::string& hashed) {
  std::pair<std::string, std::string> entry(hashed, Digest(secret));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (matched_.count(entry) != 0) {
      return true;
    }
  }
  // The slow hash runs without the lock, so that sign-ins of several clients overlap.
  if (!SecretMatches(secret, hashed)) {
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // A full set is emptied, not trimmed; forgotten pairs cost one slow hash again.
  if (matched_.size() >= kMostRemembered) {
    matched_.clear();
  }
  // Two threads may have verified the same pair meanwhile; the set keeps one.
  matched_.insert(std::move(entry));
  return true;
}

}  // namespace ZEVRef
