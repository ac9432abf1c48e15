/*
 * Wraps an OpenSSL digest context: the constructor starts it, Update feeds it piece by piece, and
 * HexDigest finishes it and writes the bytes as text.
 */
#include "core/Md5.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace ZEVRef {

struct Md5::Context {
  EVP_MD_CTX* ctx = nullptr;
};

Md5::Md5() : context_(new Context) {
  context_->ctx = EVP_MD_CTX_new();
  if (context_->ctx == nullptr || EVP_DigestInit_ex(context_->ctx, EVP_md5(), nullptr) != 1) {
    // The destructor does not run when a constructor throws, so the context is freed here; OpenSSL
    // accepts null for this call.
    EVP_MD_CTX_free(context_->ctx);
    throw std::runtime_error("MD5 is not available");
  }
}

Md5::~Md5() { EVP_MD_CTX_free(context_->ctx); }

void Md5::Update(const char* data, std::size_t length) {
  if (length > 0) {
    EVP_DigestUpdate(context_->ctx, data, length);
  }
}

std::string Md5::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->ctx, digest, &length);
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: the byte 0xa7 becomes "a7".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0f];
  }
  return text;
}

std::string Md5Hex(const std::string& text) {
  Md5 md5;
  md5.Update(text.data(), text.size());
  return md5.HexDigest();
}

}  // namespace ZEVRef
