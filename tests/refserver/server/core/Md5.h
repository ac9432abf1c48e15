#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace ZEVRef {

// MD5 over bytes fed in pieces; the digest is 32 lower-case hex digits. Not thread-safe.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(const char* data, std::size_t length);
  // Ends the digest; the object is not to be fed afterwards.
  std::string HexDigest();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// MD5 of one text, 32 lower-case hex digits.
std::string Md5Hex(const std::string& text);

}  // namespace ZEVRef
