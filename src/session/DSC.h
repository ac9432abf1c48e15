#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

namespace ZEV {

// The corporate sign-on connector. No connector exists on this platform: CreateInstance makes
// a LinuxDSC, which reports none, so the login controller never takes the connector path.
class DSC {
 public:
  virtual ~DSC() = default;

  virtual bool GetHasDscSettings() = 0;
  virtual bool IsDscOnly() = 0;
  virtual void SetHasDscLogin(bool hasLogin) = 0;
  virtual bool GetHasDscLogin() = 0;
  virtual void SetDscDisallowedLogin(bool disallowed) = 0;
  virtual bool GetDscDisallowedLogin() = 0;
  virtual int GetNumberOfDscHosts() = 0;
  virtual std::wstring GetDscHostByIndex(int index) = 0;
  virtual std::wstring GetDscLoginUrlByIndex(int index) = 0;
  virtual std::wstring GetEmail() = 0;
  virtual std::wstring GetErrorMessageReturnedByDsc() = 0;
  virtual void SetEmail(const std::wstring& email) = 0;
  virtual void SetErrorMessageReturnedByDsc(const std::wstring& message) = 0;
  virtual bool GetDscUsingSSL() = 0;
  virtual std::wstring GetDscPort() = 0;
  virtual void LoadDscSettings() = 0;

  static boost::shared_ptr<DSC> CreateInstance();
};

// No connector: every query answers false, 0 or an empty text; the setters do nothing.
class LinuxDSC : public DSC {
 public:
  bool GetHasDscSettings() override { return false; }
  bool IsDscOnly() override { return false; }
  void SetHasDscLogin(bool) override {}
  bool GetHasDscLogin() override { return false; }
  void SetDscDisallowedLogin(bool) override {}
  bool GetDscDisallowedLogin() override { return false; }
  int GetNumberOfDscHosts() override { return 0; }
  std::wstring GetDscHostByIndex(int) override { return {}; }
  std::wstring GetDscLoginUrlByIndex(int) override { return {}; }
  std::wstring GetEmail() override { return {}; }
  std::wstring GetErrorMessageReturnedByDsc() override { return {}; }
  void SetEmail(const std::wstring&) override {}
  void SetErrorMessageReturnedByDsc(const std::wstring&) override {}
  bool GetDscUsingSSL() override { return false; }
  std::wstring GetDscPort() override { return {}; }
  void LoadDscSettings() override {}
};

}  // namespace ZEV
