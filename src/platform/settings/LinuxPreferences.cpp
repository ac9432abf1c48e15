/*
 * Answers reads from an in-memory map kept in step with a settings file, and sends the values of
 * secret keys to a keychain instead. A setting call flattens its key, then takes mMutex, lets
 * Refresh bring the map up to date and reads or edits it; an edit goes on to Persist, which saves
 * the whole map. Messages that arise under the lock are collected as notes and logged by Report
 * once it is released, because logging reads this store. Changing or deleting the user name also
 * removes the secrets kept for the previous account.
 */
#include "platform/settings/LinuxPreferences.h"

#include "foundation/BoolText.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/XdgFolders.h"

namespace ZEV {

namespace {

// Meant for keys that IsSecretKey has accepted; every key but the certificate's falls to the main
// service.
PrefKeychainServiceNameType ServiceOf(const std::wstring& flatKey) {
  return flatKey == kSAMLCertKey ? kKeychainServiceCorporateSignOn : kKeychainServiceTarnwick;
}

// The conversion runs only for its exception: the comma operator drops the converted text and
// yields true.
bool IsStorableText(const std::wstring& text) {
  try {
    // The file holds UTF-8; text that has none (lone surrogates) or that a
    // U+0000 would cut short could not come back as it was written.
    return text.find(L'\0') == std::wstring::npos && (WideToUTF8(text), true);
  } catch (...) {
    return false;
  }
}

}  // namespace

// Neither the file nor the keychain is touched here. An empty path and a null keychain are
// replaced by the defaults on first use.
LinuxPreferences::LinuxPreferences(const std::string& settingsPath,
                                   boost::shared_ptr<IKeychain> keychain)
    : mPath(settingsPath), mKeychain(std::move(keychain)) {}

std::string LinuxPreferences::DefaultSettingsPath() {
  // Native bytes rather than XdgFolders' wide form, which logs when it fails:
  // this runs under the store's mutex, and a log line reads the store.
  return XdgFolders::ConfigHomeBytes() + "/Tarnwick/preferences.json";
}

std::string LinuxPreferences::SettingsPath() {
  Notes notes;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // The path may still be empty before the first load, which fills it in.
    Refresh(notes, false);
    path = mPath;
  }
  Report(notes);
  return path;
}

// Needs mMutex held. The first call loads the file; later ones compare its stamp and reload on a
// difference, at most once per kRecheckInterval unless force is set.
void LinuxPreferences::Refresh(Notes& notes, bool force) {
  const auto now = std::chrono::steady_clock::now();
  if (!mLoaded) {
    // Set before the work, so that if finding the path throws, later calls do not repeat the
    // attempt; mPath then stays empty and Persist refuses to save.
    mLoaded = true;
    mLastCheck = now;
    if (mPath.empty()) {
      mPath = DefaultSettingsPath();
    }
    SettingsFile::LoadResult loaded = SettingsFile::Load(mPath, true);
    // Kept for every outcome, a missing file included, so that a file created later shows up as a
    // difference.
    mStamp = loaded.stamp;
    switch (loaded.status) {
      case SettingsFile::LoadStatus::kLoaded:
        mValues = std::move(loaded.values);
        break;
      // Normal before anything was saved: the map stays empty and, unlike in Reload, no note is
      // made.
      case SettingsFile::LoadStatus::kMissing:
        break;
      case SettingsFile::LoadStatus::kCorrupt:
        notes.push_back({ZEVLOG::kError, L"Settings file " + UTF8ToWide(mPath) + L" is unusable (" +
                                             UTF8ToWide(loaded.problem) + L"); " +
                                             (loaded.keptAside.empty()
                                                  ? std::wstring(L"it could not be moved aside")
                                                  : L"kept as " + UTF8ToWide(loaded.keptAside)) +
                                             L"; defaults apply"});
        break;
    }
    return;
  }
  if (!force && now - mLastCheck < kRecheckInterval) {
    return;
  }
  mLastCheck = now;
  if (SettingsFile::StampOf(mPath) != mStamp) {
    Reload(notes);
  }
}

void LinuxPreferences::Reload(Notes& notes) {
  SettingsFile::LoadResult loaded = SettingsFile::Load(mPath, false);
  // Taken from an unusable file too; otherwise the same bad content would be read and reported
  // again at each check.
  mStamp = loaded.stamp;
  switch (loaded.status) {
    case SettingsFile::LoadStatus::kLoaded:
      mValues = std::move(loaded.values);
      mRefused = false;
      notes.push_back({ZEVLOG::kDetail, L"Settings file " + UTF8ToWide(mPath) +
                                            L" changed on disk and was read again"});
      break;
    case SettingsFile::LoadStatus::kMissing:
      // A removed file takes its values with it, so reads fall back to their callers' defaults.
      mValues.clear();
      mRefused = false;
      notes.push_back(
          {ZEVLOG::kWarn, L"Settings file " + UTF8ToWide(mPath) + L" was removed; defaults apply"});
      break;
    case SettingsFile::LoadStatus::kCorrupt:
      // Likely an edit in progress or a slip of the hand: what was read
      // before stays in force, and the file stays for its author to mend.
      mRefused = true;
      notes.push_back({ZEVLOG::kWarn, L"Settings file " + UTF8ToWide(mPath) +
                                          L" changed on disk but is unusable (" +
                                          UTF8ToWide(loaded.problem) +
                                          L"); the settings read before stay in force"});
      break;
  }
}

// Needs mMutex held and a preceding Refresh, since the whole map replaces the file's content.
// Returns true only when the file was written.
bool LinuxPreferences::Persist(Notes& notes) {
  if (mPath.empty()) {
    return false;
  }
  // The file on disk is still the one Reload refused, so it is moved aside before the save would
  // overwrite somebody's edit.
  if (mRefused && SettingsFile::StampOf(mPath) == mStamp) {
    const std::string keptAside = SettingsFile::KeepAside(mPath);
    notes.push_back(
        {ZEVLOG::kWarn, L"Unusable settings file " + UTF8ToWide(mPath) +
                            (keptAside.empty() ? std::wstring(L" could not be moved aside")
                                               : L" kept as " + UTF8ToWide(keptAside)) +
                            L" before saving a change"});
  }
  std::string problem;
  SettingsFile::Stamp written;
  if (SettingsFile::Save(mPath, mValues, problem, &written)) {
    // Recording the stamp of our own save keeps the next Refresh from taking it for an outside
    // change and reloading.
    mStamp = written;
    mRefused = false;
    mUnsaved = false;
    return true;
  }
  // Makes WriteText try again even for an equal value: if saving "x" fails, the map holds "x"
  // already, and without this flag a second write of "x" would report success with nothing on
  // disk.
  mUnsaved = true;
  notes.push_back({ZEVLOG::kError,
                   L"Cannot save settings to " + UTF8ToWide(mPath) + L": " + UTF8ToWide(problem)});
  return false;
}

// Call without mMutex held: writing a log line may read a setting and would then wait for the same
// mutex.
void LinuxPreferences::Report(const Notes& notes) {
  for (const Note& note : notes) {
    ZEVLOG_WRITE(note.level, ZEVLOG::kConfig, note.text);
  }
}

std::wstring LinuxPreferences::ReadText(const std::wstring& flatKey,
                                        const std::wstring& defaultValue) {
  Notes notes;
  std::wstring result = defaultValue;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    Refresh(notes, false);
    const auto found = mValues.find(flatKey);
    // The default stands in for a missing entry only; an entry with empty text is returned as it
    // is.
    if (found != mValues.end()) {
      result = found->second;
    }
  }
  Report(notes);
  return result;
}

bool LinuxPreferences::WriteText(const std::wstring& flatKey, const std::wstring& value) {
  // Checked before the lock is taken, so the error can be logged directly instead of through the
  // notes.
  if (!IsStorableText(flatKey) || !IsStorableText(value)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kConfig,
                 L"Setting " << flatKey << L" not stored: text cannot be encoded");
    return false;
  }
  Notes notes;
  bool saved = false;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    // Forced, so that the edit is applied to what the file holds now; a map up to one interval old
    // could write back values that another process has since changed.
    Refresh(notes, true);
    // Setting what the file holds already (as the refresh just read it)
    // writes nothing: a process sets some values at every start and pass, and
    // a save costs two flushes.
    const auto found = mValues.find(flatKey);
    if (found != mValues.end() && found->second == value && !mRefused && !mUnsaved &&
        !mPath.empty()) {
      saved = true;
    } else {
      // Memory keeps the new value even when the file refuses it, so the rest
      // of this run sees what the caller set.
      mValues[flatKey] = value;
      saved = Persist(notes);
    }
  }
  Report(notes);
  return saved;
}

bool LinuxPreferences::EraseEntry(const std::wstring& flatKey) {
  Notes notes;
  bool saved = true;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    Refresh(notes, true);
    // Erasing an absent key writes nothing and succeeds. If the save fails, the entry stays erased
    // in memory and the call returns false.
    if (mValues.erase(flatKey) > 0) {
      saved = Persist(notes);
    }
  }
  Report(notes);
  return saved;
}

std::wstring LinuxPreferences::Account() { return ReadText(kUsernameKey, kUsernameDefault); }

boost::shared_ptr<IKeychain> LinuxPreferences::Keychain() {
  // Creation runs outside mMutex because it can wait on the bus and writes log lines, which read
  // this store. Threads arriving meanwhile wait for the first one. A null result is final as well:
  // the creation is not tried again.
  std::call_once(mKeychainOnce, [this] {
    if (!mKeychain) {
      mKeychain = IKeychain::CreateDefault();
    }
  });
  return mKeychain;
}

void LinuxPreferences::ForgetSecretsOf(const std::wstring& account) {
  const boost::shared_ptr<IKeychain> keychain = Keychain();
  for (PrefKeychainServiceNameType service :
       {kKeychainServiceTarnwick, kKeychainServiceCorporateSignOn}) {
    // A failure is logged and the loop goes on, so trouble with one service does not keep the
    // other's secret.
    if (keychain && !keychain->Remove(service, account)) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kConfig,
                   L"Could not remove the " << KeychainServiceName(service)
                                            << L" secret of the previous account");
    }
  }
}

bool LinuxPreferences::SettingExists(const std::wstring& key) {
  const std::wstring flat = FlattenKey(key);
  Notes notes;
  bool exists = false;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    Refresh(notes, false);
    // Presence alone counts, so an entry with empty text exists too.
    exists = mValues.count(flat) > 0;
  }
  Report(notes);
  return exists;
}

std::wstring LinuxPreferences::GetStringSetting(const std::wstring& key,
                                                const std::wstring& defaultValue) {
  const std::wstring flat = FlattenKey(key);
  if (!IsSecretKey(flat)) {
    return ReadText(flat, defaultValue);
  }
  // Account takes and releases mMutex itself, so the keychain lookup below runs without the lock.
  const std::wstring account = Account();
  std::wstring secret;
  const boost::shared_ptr<IKeychain> keychain = Keychain();
  if (keychain && keychain->Find(ServiceOf(flat), account, secret) && !secret.empty()) {
    return secret;
  }
  return defaultValue;
}

bool LinuxPreferences::SetSetting(const std::wstring& key, const std::wstring& value) {
  const std::wstring flat = FlattenKey(key);
  if (IsSecretKey(flat)) {
    const boost::shared_ptr<IKeychain> keychain = Keychain();
    // There is no way from here to the settings file: when the keychain is missing or refuses, the
    // write fails rather than leave the secret in plain settings.
    if (keychain && keychain->Store(ServiceOf(flat), Account(), value)) {
      return true;
    }
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kConfig,
                 L"Could not store " << flat << L" in the "
                                     << (keychain ? keychain->Kind() : L"missing")
                                     << L" secret store");
    return false;
  }
  if (flat == kUsernameKey) {
    // Read before the write replaces it. Going from "anna" to "bert" forgets anna's secrets once
    // the new name is saved; writing "anna" again, or a failed save, keeps them.
    const std::wstring previous = Account();
    const bool stored = WriteText(flat, value);
    if (stored && previous != value) {
      ForgetSecretsOf(previous);
    }
    return stored;
  }
  return WriteText(flat, value);
}

bool LinuxPreferences::GetBoolSetting(const std::wstring& key, bool defaultValue) {
  const std::wstring flat = FlattenKey(key);
  Notes notes;
  bool result = defaultValue;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    Refresh(notes, false);
    const auto found = mValues.find(flat);
    if (found != mValues.end()) {
      // Any entry overrides the default, whatever its text; BoolFromText alone decides what that
      // text means.
      result = BoolFromText(found->second);
    }
  }
  Report(notes);
  return result;
}

bool LinuxPreferences::SetSetting(const std::wstring& key, bool value) {
  const std::wstring flat = FlattenKey(key);
  if (IsSecretKey(flat)) {
    // A secret key never goes to the settings file, whatever its value.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kConfig, L"Refused a boolean write to " << flat);
    return false;
  }
  if (flat == kUsernameKey) {
    // The text overload handles the change of account. The explicit std::wstring selects it, since
    // a bare character pointer would convert to bool first and call this method again.
    return SetSetting(key, std::wstring(BoolToText(value)));
  }
  return WriteText(flat, BoolToText(value));
}

bool LinuxPreferences::DeleteSetting(const std::wstring& key) {
  const std::wstring flat = FlattenKey(key);
  if (IsSecretKey(flat)) {
    const boost::shared_ptr<IKeychain> keychain = Keychain();
    if (keychain && keychain->Remove(ServiceOf(flat), Account())) {
      return true;
    }
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kConfig,
                 L"Could not remove " << flat << L" from the "
                                      << (keychain ? keychain->Kind() : L"missing")
                                      << L" secret store");
    return false;
  }
  if (flat == kUsernameKey) {
    const std::wstring previous = Account();
    const bool erased = EraseEntry(flat);
    // With the entry gone, Account gives the default name, so secrets are forgotten only if the
    // previous name differed from that default.
    if (erased && previous != Account()) {
      ForgetSecretsOf(previous);
    }
    return erased;
  }
  return EraseEntry(flat);
}

}  // namespace ZEV
