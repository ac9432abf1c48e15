#pragma once

#include <boost/shared_ptr.hpp>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/IKeychain.h"
#include "foundation/IPreferences.h"
#include "platform/settings/SettingsFile.h"

namespace ZEV {

// The preference store of this platform: ordinary settings in one JSON file
// (by default $XDG_CONFIG_HOME/Tarnwick/preferences.json), held in memory and
// rewritten atomically on every change; "AccessId" and "SAMLCert" in the
// keychain layer under the account named by "Username".
//
// The file may be edited by hand or by another process while the store is
// open. A read looks at the file's stamp (device, inode, size, modification
// time) at most once every kRecheckInterval, a change always right before it
// writes; a file that changed is read again, so an edit is seen by the next
// reads and kept by the next write. A changed file that cannot be read or
// parsed leaves the values in force with one warning; it stays as it is until
// the next change is saved, which first moves it aside.
//
// Thread contract: any thread may call every operation. mMutex guards every
// member but the keychain ones, and is never held while logging or while
// calling the keychain (both of which may read preferences themselves).
// The keychain is chosen once, at the first secret access (mKeychainOnce).
class LinuxPreferences : public IPreferences {
 public:
  static constexpr std::chrono::seconds kRecheckInterval{1};

  // An empty path means the default path, resolved at the first access so
  // that the process-wide store follows the environment it is first used in.
  // A null keychain means IKeychain::CreateDefault() at the first secret use.
  explicit LinuxPreferences(const std::string& settingsPath = std::string(),
                            boost::shared_ptr<IKeychain> keychain = {});

  static std::string DefaultSettingsPath();

  bool SettingExists(const std::wstring& key) override;
  std::wstring GetStringSetting(const std::wstring& key, const std::wstring& defaultValue) override;
  bool SetSetting(const std::wstring& key, const std::wstring& value) override;
  bool GetBoolSetting(const std::wstring& key, bool defaultValue) override;
  bool SetSetting(const std::wstring& key, bool value) override;
  bool DeleteSetting(const std::wstring& key) override;
  using IPreferences::SetSetting;

  // The settings file in use (resolves the default path).
  std::string SettingsPath();

 private:
  // What to log once the mutex is released.
  struct Note {
    int level;
    std::wstring text;
  };
  using Notes = std::vector<Note>;

  // REQUIRES: mMutex held. Loads the file at the first use; later, reads it
  // again when it changed on disk, looking at most once per kRecheckInterval
  // unless forced (before every write).
  void Refresh(Notes& notes, bool force);
  // REQUIRES: mMutex held.
  void Reload(Notes& notes);
  // REQUIRES: mMutex held. Writes mValues to disk.
  bool Persist(Notes& notes);
  static void Report(const Notes& notes);

  // Text setting without the secret rules; flatKey is already flat.
  std::wstring ReadText(const std::wstring& flatKey, const std::wstring& defaultValue);
  bool WriteText(const std::wstring& flatKey, const std::wstring& value);
  bool EraseEntry(const std::wstring& flatKey);

  std::wstring Account();
  boost::shared_ptr<IKeychain> Keychain();
  // A secret belongs to one account: when the account changes, the old
  // account's secrets go, so none is left behind under a stale name.
  void ForgetSecretsOf(const std::wstring& account);

  std::mutex mMutex;
  bool mLoaded = false;
  std::string mPath;
  SettingsFile::Values mValues;
  // The file version that mValues reflect, or that was refused (mRefused).
  SettingsFile::Stamp mStamp;
  bool mRefused = false;
  // mValues holds what the last save could not write.
  bool mUnsaved = false;
  std::chrono::steady_clock::time_point mLastCheck;

  std::once_flag mKeychainOnce;
  boost::shared_ptr<IKeychain> mKeychain;
};

}  // namespace ZEV
