#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

namespace ZEV {

// What the login window hands back to the login controller (main thread).
class ILoginUXCallbackInterface {
 public:
  virtual ~ILoginUXCallbackInterface() = default;
  virtual void LoginWithCredentials(const std::wstring& username, const std::wstring& password) = 0;
  virtual void LoginUsingSAML(const std::wstring& email, const std::wstring& samlCertificate) = 0;
  virtual void Closing() = 0;
};

// The login window as the login controller drives it (main thread).
class ILoginUXInterface {
 public:
  virtual ~ILoginUXInterface() = default;
  virtual void ShowLoginUX(boost::shared_ptr<ILoginUXCallbackInterface> callback,
                           const std::wstring& username, const std::wstring& password,
                           bool flag) = 0;
  virtual void RaiseLoginUX() {}
  // A status outside 200-299 shows the failure; a 2xx status shows success and closes.
  virtual void LoginResult(std::uint32_t failureKind, std::uint32_t httpStatus,
                           const std::wstring& message, std::int64_t errorCode) = 0;
  virtual void OnLWVSetupComplete() {}
};

}  // namespace ZEV
