#pragma once

#include "foundation/IMD5HashGenerator.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace ZEV {

// MD5 on OpenSSL's EVP interface. A digest is read by finalising a copy of
// the running context, so reading costs no rehashing and the running digest
// continues. Same thread contract as IMD5HashGenerator.
class LinuxMD5HashGenerator : public IMD5HashGenerator {
 public:
  static constexpr unsigned long kDigestLength = 16;

  LinuxMD5HashGenerator();
  ~LinuxMD5HashGenerator() override;
  LinuxMD5HashGenerator(const LinuxMD5HashGenerator&) = delete;
  LinuxMD5HashGenerator& operator=(const LinuxMD5HashGenerator&) = delete;

  void ResetHash() override;
  void HashData(unsigned char* data, unsigned long length) override;
  unsigned long GetHashLength() const override;
  unsigned long GetHash(void* buffer, unsigned long size) const override;
  std::wstring GetBase64Hash() const override;
  std::wstring GetHexEncodedHash() const override;

 private:
  void Finalise(unsigned char* digest) const;

  EVP_MD_CTX* context_;
};

}  // namespace ZEV
