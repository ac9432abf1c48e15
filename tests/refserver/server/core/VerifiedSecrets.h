#pragma once

#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace ZEVRef {

// Remembers which secrets were found to match which stored hashes (HashSecret), so that a client
// that sends its password with every request (the transfer host's uploads do) pays the slow
// hash once rather than once per request. What is kept is a keyed digest of the secret (HMAC
// with a key drawn at start), never the secret itself, beside the stored hash it matched: a new
// password makes a new stored hash, which no remembered pair names.
// Thread contract: every member may be called from any thread; mutex_ guards matched_.
class VerifiedSecrets {
 public:
  VerifiedSecrets();

  // SecretMatches(secret, hashed), from memory when that pair matched before.
  bool Matches(const std::string& secret, const std::string& hashed);

 private:
  std::string Digest(const std::string& secret) const;

  static constexpr std::size_t kMostRemembered = 1024;

  const std::string key_;
  std::mutex mutex_;
  std::set<std::pair<std::string, std::string>> matched_;  // stored hash, digest of the secret
};

}  // namespace ZEVRef
