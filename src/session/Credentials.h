#pragma once

#include <boost/shared_ptr.hpp>
#include <mutex>
#include <string>

namespace ZEV {

// The account's user name (e-mail address) and password: in memory, and stored between runs
// (the user name under "Username", the password under "AccessId", which the preference store
// keeps in the keychain layer under the stored user name) while "RemAddrAndPwd" is on.
//
// Thread contract: mutex_ guards both texts; every operation may be called from any thread and
// readers get copies, so a reader never sees half of a change.
class Credentials {
 public:
  static constexpr const wchar_t* kRememberKey = L"RemAddrAndPwd";
  static constexpr const wchar_t* kIsSAMLKey = L"IsSAML";

  static boost::shared_ptr<Credentials> CreateInstance();

  void SetUsernameAndPassword(const std::wstring& username, const std::wstring& password);
  void ClearPassword();
  bool HasUsernameAndPassword();
  std::wstring Username();
  std::wstring Password();
  // Both texts, read together.
  void Get(std::wstring& username, std::wstring& password);

  void LoadUsernameAndPassword();
  // Stores the texts when "RemAddrAndPwd" is on, else stores an empty user name and no
  // password. A stored password that is not kept (not remembered, emptied, or filed under a
  // user name that changes) is deleted from the keychain layer, not only forgotten.
  void SaveUsernameAndPassword();

 private:
  Credentials() = default;

  std::mutex mutex_;
  std::wstring username_;
  std::wstring password_;
};

}  // namespace ZEV
