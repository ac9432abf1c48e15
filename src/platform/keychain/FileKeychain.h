#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "foundation/IKeychain.h"
#include "platform/settings/SettingsFile.h"

namespace ZEV {

// Secrets in a file readable by the user alone (0600, folder 0700), for when
// no Secret Service answers. The file is read and rewritten (atomically) on
// every call, so several instances on one path agree.
//
// Thread contract: any thread; mMutex serialises the read-modify-write of one
// instance. Nothing here logs a secret.
class FileKeychain : public IKeychain {
 public:
  explicit FileKeychain(const std::string& path);

  // $XDG_DATA_HOME/Tarnwick/secrets.json
  static std::string DefaultPath();

  bool Find(PrefKeychainServiceNameType service, const std::wstring& account,
            std::wstring& secret) override;
  bool Store(PrefKeychainServiceNameType service, const std::wstring& account,
             const std::wstring& secret) override;
  bool Remove(PrefKeychainServiceNameType service, const std::wstring& account) override;
  const wchar_t* Kind() const override { return L"file"; }

  const std::string& Path() const { return mPath; }

 private:
  // Loads, lets `change` edit the items and saves when it returns true.
  bool Update(const std::function<bool(SettingsFile::Values&)>& change);

  std::mutex mMutex;
  const std::string mPath;
};

}  // namespace ZEV
