#pragma once

#include <string>

namespace ZEV {

// Checks a detached Ed25519 signature over a whole file against one public key.
//
// Thread contract: immutable after construction; Verify may run on any thread.
class UpdateSignatureVerifier {
 public:
  // `publicKeyPem`: a "PUBLIC KEY" PEM block of an Ed25519 key. Empty text, or a key that does
  // not load or is of another type, leaves the verifier without a key (logged for a bad one).
  explicit UpdateSignatureVerifier(const std::string& publicKeyPem);

  bool HasKey() const { return !publicKeyDer_.empty(); }
  // Whether `signature` has the form of one (64 raw bytes), so that it is worth fetching what
  // it signs.
  static bool HasSignatureForm(const std::string& signature);
  // True only when there is a key and `signature` (64 raw bytes) signs exactly the file's bytes.
  // A file that cannot be read fails the check.
  bool Verify(const std::wstring& filePath, const std::string& signature) const;
  // The same check over bytes already read, so that what is checked is what is used.
  bool VerifyContent(const std::string& content, const std::string& signature) const;

 private:
  std::string publicKeyDer_;  // SubjectPublicKeyInfo; empty: no key
};

}  // namespace ZEV
