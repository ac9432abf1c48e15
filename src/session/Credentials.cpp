/*
 * Holds one user name and password pair in memory and moves it to and from the preferences, with
 * the password encrypted on the way. Loading and saving work on local copies and touch the members
 * only through SetUsernameAndPassword and Get. The mutex is therefore held just for the copying,
 * not during preference access or encryption.
 */
#include "session/Credentials.h"

#include "foundation/DataProtection.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "foundation/PreferenceKeys.h"

namespace ZEV {

boost::shared_ptr<Credentials> Credentials::CreateInstance() {
  return boost::shared_ptr<Credentials>(new Credentials());
}

void Credentials::SetUsernameAndPassword(const std::wstring& username,
                                         const std::wstring& password) {
  std::lock_guard<std::mutex> lock(mutex_);
  username_ = username;
  password_ = password;
}

void Credentials::ClearPassword() {
  std::lock_guard<std::mutex> lock(mutex_);
  password_.clear();
}

bool Credentials::HasUsernameAndPassword() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !username_.empty() && !password_.empty();
}

std::wstring Credentials::Username() {
  std::lock_guard<std::mutex> lock(mutex_);
  return username_;
}

std::wstring Credentials::Password() {
  std::lock_guard<std::mutex> lock(mutex_);
  return password_;
}

void Credentials::Get(std::wstring& username, std::wstring& password) {
  std::lock_guard<std::mutex> lock(mutex_);
  username = username_;
  password = password_;
}

void Credentials::LoadUsernameAndPassword() {
  const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  std::wstring username = preferences->GetStringSetting(kUsernameKey, L"");
  std::wstring password;
  try {
    const std::wstring stored = preferences->GetStringSetting(kAccessIdKey, L"");
    if (!stored.empty()) {
      // A failure to read or decrypt the secret ends in the handler below: the user name is still
      // loaded, the password stays empty, and HasUsernameAndPassword then answers false.
      password = DecryptString(kCredentialProtectionKey, stored);
    }
  } catch (const std::exception&) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kConfig, L"AccessId access had problems.");
    password.clear();
  }
  SetUsernameAndPassword(username, password);
}

void Credentials::SaveUsernameAndPassword() {
  std::wstring username;
  std::wstring password;
  Get(username, password);
  const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  // Only the local copies are emptied, so the pair in memory stays usable for the rest of the run.
  if (!preferences->GetBoolSetting(kRememberKey, false)) {
    username.clear();
    password.clear();
  }
  // The secret is filed under the stored user name: remove the old account's copy while that
  // name is still the stored one, or it would stay behind unreachable.
  const std::wstring storedUsername = preferences->GetStringSetting(kUsernameKey, L"");
  // With "a" stored and "b" to be saved, the names differ and the secret of "a" goes first. With
  // the same name and a password present nothing is deleted, as the write below replaces the
  // value.
  if (password.empty() || storedUsername != username) {
    preferences->DeleteSetting(kAccessIdKey);
  }
  preferences->SetSetting(kUsernameKey, username);
  if (!password.empty()) {
    // Must follow the write of the user name, since the secret is filed under the name stored at
    // that moment.
    preferences->SetSetting(kAccessIdKey, EncryptString(kCredentialProtectionKey, password));
    preferences->SetSetting(kIsSAMLKey, false);
  }
}

}  // namespace ZEV
