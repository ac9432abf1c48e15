/*
 * Derives and checks password hashes and parses Basic credentials. HashSecret writes the iteration
 * count and the salt into the stored text, and SecretMatches reads them back to repeat the
 * derivation, so hashes made with another count can still be checked.
 */
#include "core/Secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <vector>

#include "core/RandomText.h"

namespace ZEVRef {
namespace {

constexpr int kIterations = 1000;  // a test fixture: slow enough to matter, fast enough for tests
constexpr int kHashBytes = 32;

// The salt goes in as its hex text, not as the bytes it spells. HashSecret and SecretMatches both
// pass it this way and must keep agreeing, or stored hashes stop matching.
std::string Pbkdf2Hex(const std::string& secret, const std::string& salt, int iterations) {
  unsigned char out[kHashBytes];
  PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()),
                    static_cast<int>(salt.size()), iterations, EVP_sha256(), kHashBytes, out);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : out) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0f];
  }
  return text;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    auto end = text.find(separator, start);
    // For the last part `end` is npos, and substr cuts the oversized count down to what is left.
    // Neighbouring separators give empty parts: "a$$b" splits into three.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) {
      return parts;
    }
    start = end + 1;
  }
}

}  // namespace

std::string HashSecret(const std::string& secret) {
  const std::string salt = RandomHex(16);
  return "pbkdf2$" + std::to_string(kIterations) + "$" + salt + "$" +
         Pbkdf2Hex(secret, salt, kIterations);
}

bool SecretMatches(const std::string& secret, const std::string& hashed) {
  const auto parts = Split(hashed, '$');
  // A text of another form is simply no match. At most seven digits, all decimal, keep std::stoi
  // below from throwing.
  if (parts.size() != 4 || parts[0] != "pbkdf2" || parts[1].empty() || parts[1].size() > 7 ||
      parts[1].find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const std::string computed = Pbkdf2Hex(secret, parts[2], std::stoi(parts[1]));
  // CRYPTO_memcmp reads the same number of bytes from both sides, so the sizes must be equal
  // first.
  return computed.size() == parts[3].size() &&
         CRYPTO_memcmp(computed.data(), parts[3].data(), computed.size()) == 0;
}

std::optional<BasicCredentials> ParseBasicAuthorization(const std::string& headerValue) {
  static const std::string kScheme = "Basic ";
  if (headerValue.compare(0, kScheme.size(), kScheme) != 0) {
    return std::nullopt;
  }
  std::string encoded = headerValue.substr(kScheme.size());
  while (!encoded.empty() && encoded.back() == ' ') {
    encoded.pop_back();
  }
  if (encoded.empty() || encoded.size() % 4 != 0 || encoded.size() > 4096) {
    return std::nullopt;
  }
  // Four characters decode to three bytes, so 8 characters need 6; one spare byte is added.
  std::vector<unsigned char> decoded(encoded.size() / 4 * 3 + 1);
  const int length =
      EVP_DecodeBlock(decoded.data(), reinterpret_cast<const unsigned char*>(encoded.data()),
                      static_cast<int>(encoded.size()));
  if (length < 0) {
    return std::nullopt;
  }
  // EVP_DecodeBlock counts the padding as zero bytes; drop them again.
  std::size_t size = static_cast<std::size_t>(length);
  for (auto it = encoded.rbegin(); it != encoded.rend() && *it == '='; ++it) {
    --size;
  }
  const std::string text(reinterpret_cast<const char*>(decoded.data()), size);
  // The first colon splits, so a password may hold colons but a user name cannot: "a:b:c" gives
  // the user "a" and the password "b:c".
  const auto colon = text.find(':');
  if (colon == std::string::npos || text.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  return BasicCredentials{text.substr(0, colon), text.substr(colon + 1)};
}

}  // namespace ZEVRef
