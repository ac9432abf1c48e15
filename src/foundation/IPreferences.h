#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

#include "foundation/PreferenceKeys.h"

namespace ZEV {

// The one store of named settings. Keys are wide text; every backslash is
// removed before use (FlattenKey), so "Debug\UseAPISecurity" and
// "DebugUseAPISecurity" name one entry. The secret keys "AccessId" and
// "SAMLCert" never reach the settings file: they live in the keychain layer
// under the account named by the "Username" setting (default "User").
//
// Thread contract: any thread may call every operation; implementations
// serialise access themselves. No operation throws.
class IPreferences {
 public:
  virtual ~IPreferences() = default;

  // True when the settings hold an entry for the key. Secrets are not
  // consulted, so "AccessId" normally reports false.
  virtual bool SettingExists(const std::wstring& key) = 0;
  virtual std::wstring GetStringSetting(const std::wstring& key,
                                        const std::wstring& defaultValue) = 0;
  // False when the value could not be stored (settings file or keychain
  // refused the write); the failure is logged without the value.
  virtual bool SetSetting(const std::wstring& key, const std::wstring& value) = 0;
  // Reads booleans by value and text through ZEV::BoolFromText.
  virtual bool GetBoolSetting(const std::wstring& key, bool defaultValue) = 0;
  virtual bool SetSetting(const std::wstring& key, bool value) = 0;
  // Removes the entry; for a secret key the keychain item of the current
  // account goes too. False when the removal could not be persisted.
  virtual bool DeleteSetting(const std::wstring& key) = 0;
  // Nothing to migrate on this platform.
  virtual void MigrateRegistry() {}

  // Without this a string literal would pick the bool overload.
  bool SetSetting(const std::wstring& key, const wchar_t* value) {
    return SetSetting(key, std::wstring(value ? value : L""));
  }

  // The process-wide store, made on the first call; no disk access happens
  // until the first read or write.
  static boost::shared_ptr<IPreferences> Instance();

  static std::wstring FlattenKey(const std::wstring& key);
  // True for the keys kept in the keychain layer (compared flattened).
  static bool IsSecretKey(const std::wstring& flatKey);
};

}  // namespace ZEV
