#pragma once

#include <string>

namespace ZEV {

// Creates an account for the login window (main thread); the window learns the outcome from
// its bridge.
class ISignUpInterface {
 public:
  virtual ~ISignUpInterface() = default;
  virtual void SignUp(const std::wstring& name, const std::wstring& email,
                      const std::wstring& password) = 0;
};

}  // namespace ZEV
