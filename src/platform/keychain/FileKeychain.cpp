/*
 * Keeps secrets as entries of one settings file, keyed by service and account. Find loads the file
 * and looks up the key, while Store and Remove hand an edit to Update, which loads, edits and
 * saves under one lock. Nothing is cached between calls, and failures are logged after the mutex
 * is released.
 */
#include "platform/keychain/FileKeychain.h"

#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/XdgFolders.h"
#include "platform/settings/SettingsFile.h"

namespace ZEV {

namespace {

// Service names hold no ':', so the first one separates service and account.
std::wstring EntryKey(PrefKeychainServiceNameType service, const std::wstring& account) {
  // The account may hold colons itself: service "Tarnwick" with account "a:b" gives
  // "Tarnwick:a:b", which still splits at the first colon.
  return std::wstring(KeychainServiceName(service)) + L':' + account;
}

void LogUnusable(const std::string& path, const SettingsFile::LoadResult& loaded) {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kConfig,
               L"Secrets file " << UTF8ToWide(path) << L" is unusable ("
                                << UTF8ToWide(loaded.problem) << L"); kept as "
                                << UTF8ToWide(loaded.keptAside));
}

}  // namespace

FileKeychain::FileKeychain(const std::string& path) : mPath(path) {}

std::string FileKeychain::DefaultPath() {
  return WideToUTF8(XdgFolders::DataHome()) + "/Tarnwick/secrets.json";
}

bool FileKeychain::Find(PrefKeychainServiceNameType service, const std::wstring& account,
                        std::wstring& secret) {
  SettingsFile::LoadResult loaded;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    loaded = SettingsFile::Load(mPath, true);
  }
  if (loaded.status == SettingsFile::LoadStatus::kCorrupt) {
    LogUnusable(mPath, loaded);
    return false;
  }
  const auto found = loaded.values.find(EntryKey(service, account));
  // An empty stored value counts as no secret, and the caller's string is left untouched.
  if (found == loaded.values.end() || found->second.empty()) {
    return false;
  }
  secret = found->second;
  return true;
}

bool FileKeychain::Update(const std::function<bool(SettingsFile::Values&)>& change) {
  SettingsFile::LoadResult loaded;
  std::string problem;
  bool saved = true;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    loaded = SettingsFile::Load(mPath, true);
    // A change that returns false skips the save and leaves saved true, so removing an absent
    // entry succeeds without rewriting the file.
    if (change(loaded.values)) {
      saved = SettingsFile::Save(mPath, loaded.values, problem);
    }
  }
  // The edit and any save are done by now; a corrupt file is logged but does not by itself make
  // the call fail.
  if (loaded.status == SettingsFile::LoadStatus::kCorrupt) {
    LogUnusable(mPath, loaded);
  }
  if (!saved) {
    ZEVLOG_WRITE(
        ZEVLOG::kError, ZEVLOG::kConfig,
        L"Cannot write secrets file " << UTF8ToWide(mPath) << L": " << UTF8ToWide(problem));
  }
  return saved;
}

bool FileKeychain::Store(PrefKeychainServiceNameType service, const std::wstring& account,
                         const std::wstring& secret) {
  return Update([&](SettingsFile::Values& values) {
    // Inserts or overwrites, so each service and account pair has one entry.
    values[EntryKey(service, account)] = secret;
    return true;
  });
}

bool FileKeychain::Remove(PrefKeychainServiceNameType service, const std::wstring& account) {
  return Update(
      [&](SettingsFile::Values& values) { return values.erase(EntryKey(service, account)) > 0; });
}

}  // namespace ZEV
