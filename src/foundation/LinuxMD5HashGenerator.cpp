/*
 * Computes MD5 through one OpenSSL context that lives as long as the object. HashData feeds it,
 * ResetHash restarts it, and the three digest readers go through Finalise, which works on a copy
 * so that more data can follow. OpenSSL failures surface as exceptions by way of Check, a failed
 * allocation as std::bad_alloc.
 */
#include "foundation/LinuxMD5HashGenerator.h"

#include <openssl/evp.h>

#include <new>

#include "foundation/Exceptions.h"
#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

// The EVP calls return 1 for success; anything else becomes an exception.
void Check(int ok, const char* what) {
  if (ok != 1) {
    throw ApplicationException(what);
  }
}

}  // namespace

boost::shared_ptr<IMD5HashGenerator> IMD5HashGenerator::CreateMD5HashGenerator() {
  return boost::shared_ptr<IMD5HashGenerator>(new LinuxMD5HashGenerator());
}

LinuxMD5HashGenerator::LinuxMD5HashGenerator() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr) {
    throw std::bad_alloc();
  }
  // The destructor does not run when a constructor throws, so the context is freed here.
  try {
    ResetHash();
  } catch (...) {
    EVP_MD_CTX_free(context_);
    throw;
  }
}

LinuxMD5HashGenerator::~LinuxMD5HashGenerator() { EVP_MD_CTX_free(context_); }

void LinuxMD5HashGenerator::ResetHash() {
  Check(EVP_DigestInit_ex(context_, EVP_md5(), nullptr), "MD5 digest could not be started");
}

void LinuxMD5HashGenerator::HashData(unsigned char* data, unsigned long length) {
  if (length == 0) {
    return;
  }
  Check(EVP_DigestUpdate(context_, data, length), "MD5 digest could not take data");
}

unsigned long LinuxMD5HashGenerator::GetHashLength() const { return kDigestLength; }

// digest must have room for kDigestLength bytes; nothing here checks it.
void LinuxMD5HashGenerator::Finalise(unsigned char* digest) const {
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  if (copy == nullptr) {
    throw std::bad_alloc();
  }
  unsigned int length = 0;
  const int ok = EVP_MD_CTX_copy_ex(copy, context_) == 1 &&
                 EVP_DigestFinal_ex(copy, digest, &length) == 1 && length == kDigestLength;
  // Freed before Check, whose exception would otherwise leak the copy.
  EVP_MD_CTX_free(copy);
  Check(ok ? 1 : 0, "MD5 digest could not be read");
}

unsigned long LinuxMD5HashGenerator::GetHash(void* buffer, unsigned long size) const {
  if (buffer == nullptr || size < kDigestLength) {
    return 0;
  }
  Finalise(static_cast<unsigned char*>(buffer));
  return kDigestLength;
}

std::wstring LinuxMD5HashGenerator::GetBase64Hash() const {
  unsigned char digest[kDigestLength];
  Finalise(digest);
  return Base64EncodeData(digest, kDigestLength);
}

std::wstring LinuxMD5HashGenerator::GetHexEncodedHash() const {
  unsigned char digest[kDigestLength];
  Finalise(digest);
  return HexEncodeData(digest, kDigestLength);
}

}  // namespace ZEV
