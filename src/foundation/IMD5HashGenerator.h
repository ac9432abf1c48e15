#pragma once

// MD5 digest (RFC 1321) of data fed in chunks. One object belongs to one user
// and is used by one thread at a time; nothing in it is locked.
//
// Reading a digest does not end it: more data may be added and the digest of
// everything so far read again.

#include <boost/shared_ptr.hpp>
#include <string>

namespace ZEV {

class IMD5HashGenerator {
 public:
  // A new generator with a fresh digest.
  static boost::shared_ptr<IMD5HashGenerator> CreateMD5HashGenerator();

  // Starts a new digest; what was hashed before is discarded.
  virtual void ResetHash() = 0;
  virtual void HashData(unsigned char* data, unsigned long length) = 0;
  // 16.
  virtual unsigned long GetHashLength() const = 0;
  // Writes the 16 digest bytes into buffer and returns 16; when size is below
  // 16 it writes nothing and returns 0.
  virtual unsigned long GetHash(void* buffer, unsigned long size) const = 0;
  virtual std::wstring GetBase64Hash() const = 0;
  // 32 lower-case hexadecimal characters.
  virtual std::wstring GetHexEncodedHash() const = 0;

  virtual ~IMD5HashGenerator() = default;
};

}  // namespace ZEV
