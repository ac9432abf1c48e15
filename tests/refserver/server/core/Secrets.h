#pragma once

#include <optional>
#include <string>

namespace ZEVRef {

// A salted, slow hash of a password (PBKDF2-HMAC-SHA256), so that neither memory dumps of the
// model nor the data folder hold the clear text. Form: "pbkdf2$<iterations>$<salt hex>$<hash hex>".
std::string HashSecret(const std::string& secret);

// True when `secret` matches a text made by HashSecret; compares in constant time.
bool SecretMatches(const std::string& secret, const std::string& hashed);

struct BasicCredentials {
  std::string user;
  std::string password;
};

// Reads an "Authorization: Basic ..." header value; nothing when it is absent or malformed.
std::optional<BasicCredentials> ParseBasicAuthorization(const std::string& headerValue);

}  // namespace ZEVRef
