#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

namespace ZEV {

// One sign-in token: its text, where it came from, and the running number of the sign-in that
// produced it. Never changed after construction; every holder keeps its own copy, so any
// thread may read one.
class AuthtokenData {
 public:
  enum AuthtokenSource : std::int32_t {
    kLoginController = 0,
  };

  AuthtokenData(std::wstring authtoken, AuthtokenSource source, std::int64_t tokenNumber)
      : authtoken_(std::move(authtoken)), source_(source), tokenNumber_(tokenNumber) {}

  std::wstring Authtoken() const { return authtoken_; }
  AuthtokenSource Source() const { return source_; }
  std::int64_t TokenNumber() const { return tokenNumber_; }
  boost::shared_ptr<AuthtokenData> Copy() const {
    return boost::shared_ptr<AuthtokenData>(new AuthtokenData(authtoken_, source_, tokenNumber_));
  }

 private:
  const std::wstring authtoken_;
  const AuthtokenSource source_;
  const std::int64_t tokenNumber_;
};

}  // namespace ZEV
