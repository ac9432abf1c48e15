/*
 * Moves two folders in a fixed order and lets the result decide whether anything else is carried
 * over. CheckForMigration moves the administration folder, then the workspace folder, and stops at
 * the first failure with the folder and reason kept in members for the caller. Preferences,
 * autostart entry and sidebar bookmark follow only when a folder moved in the same call. Progress
 * is read from which folders exist on disk, so a later launch can pick up where an earlier one
 * stopped.
 */
#include "agent/LinuxMigration.h"

#include <cerrno>
#include <cstring>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/LinuxConfigurationEra1.h"
#include "platform/configuration/LinuxConfigurationEra2.h"
#include "platform/configuration/XdgFolders.h"
#include "platform/desktop/LinuxIntegrationUtils.h"
#include "platform/settings/SettingsFile.h"

namespace ZEV {
namespace {

// These are looked up by name among the existing entries, so they must stay exactly as the former
// agent wrote them.
constexpr const wchar_t* kFormerLoginItemName = L"Quillmore Desktop App";
constexpr const wchar_t* kFormerSidebarName = L"Quillmore";

std::wstring ErrnoReason(int error) { return UTF8ToWide(std::strerror(error)); }

}  // namespace

std::string LinuxMigration::FormerPreferencesPath() {
  return XdgFolders::ConfigHomeBytes() + "/" + WideToUTF8(String::kQuillmore) +
         "/preferences.json";
}

bool LinuxMigration::IsCutShort() {
  LinuxConfigurationEra1 former;
  LinuxConfigurationEra2 current;
  return ZEVFS::FolderExists(current.GetWorkspaceAdminFolderspec()) &&
         !ZEVFS::FolderExists(current.GetWorkspaceUserFolderspec()) &&
         ZEVFS::FolderExists(former.GetWorkspaceUserFolderspec());
}

bool LinuxMigration::CheckForMigration() {
  LinuxConfigurationEra1 former;
  LinuxConfigurationEra2 current;
  bool migrated = false;
  // The || skips the workspace folder when the administration folder fails. If the first move
  // works and the second fails, the next launch finds nothing to do for the first, moves the
  // second and sets migrated, so the preferences still follow.
  if (!MoveIfFormerOnly(former.GetWorkspaceAdminFolderspec(),
                        current.GetWorkspaceAdminFolderspec(), L"workspace admin folder",
                        migrated) ||
      !MoveIfFormerOnly(former.GetWorkspaceUserFolderspec(), current.GetWorkspaceUserFolderspec(),
                        L"workspace user folder", migrated)) {
    return false;
  }
  // On an ordinary launch nothing has moved, and the former values must not overwrite the current
  // settings.
  if (migrated) {
    MigratePreferences();
    MigrateStartupItem();
    MigrateSidebar();
  }
  return true;
}

bool LinuxMigration::MoveIfFormerOnly(const std::wstring& from, const std::wstring& to,
                                      const wchar_t* what, bool& migrated) {
  // Nothing to do counts as success; migrated keeps its value, so a move made by the previous call
  // is not forgotten.
  if (!ZEVFS::FolderExists(from) || ZEVFS::FolderExists(to)) {
    return true;
  }
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kStartup,
               L"Moving " << what << L" from: " << from << L" to: " << to);
  if (!MigrateFolderFrom(from, to)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup,
                 L"Error moving " << what << L" from: " << from << L" to: " << to);
    mFailedFolder = from;
    // MigrateFolderFrom has just left the bare system reason in mFailureReason; it is wrapped here
    // with the destination.
    mFailureReason = L"it could not be moved to " + to + L": " + mFailureReason;
    return false;
  }
  migrated = true;
  return true;
}

bool LinuxMigration::MigrateFolderFrom(const std::wstring& from, const std::wstring& to) {
  try {
    ZEVFS::MoveFolder(from, to);
    return true;
  } catch (const LocalFileAccessDeniedException&) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup, L"LocalFileAccessDeniedException Error");
    mFailureReason = ErrnoReason(EACCES);
  } catch (const LocalFileIOException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup, L"LocalFileIOException Error");
    // The exception's code is treated as an errno value to get its text.
    mFailureReason = ErrnoReason(static_cast<int>(e.GetError()));
  }
  return false;
}

void LinuxMigration::MigratePreferences() {
  const std::string path = FormerPreferencesPath();
  const SettingsFile::LoadResult former = SettingsFile::Load(path, false);
  if (former.status == SettingsFile::LoadStatus::kLoaded) {
    const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
    // The account first: secrets are stored under it, and a later account change would
    // drop the secrets copied before it.
    const auto account = former.values.find(L"Username");
    if (account != former.values.end()) {
      preferences->SetSetting(account->first, account->second);
    }
    // Username is among these values too and is set a second time, but to the same account.
    for (const auto& [key, value] : former.values) {
      preferences->SetSetting(key, value);
    }
  }
  try {
    // Deleting comes after the copying, so an exception from SetSetting leaves the former file in
    // place. A failed delete is only logged, as the values have been copied by then.
    ZEVFS::DeleteFilespec(UTF8ToWide(path), false);
  } catch (const LocalFileAccessDeniedException&) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup, L"LocalFileAccessDeniedException Error");
  } catch (const LocalFileIOException&) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup, L"LocalFileIOException Error");
  } catch (const std::exception&) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup, L"Standard Exception Error");
  }
}

void LinuxMigration::MigrateStartupItem() {
  RemoveFormerEntry(LinuxIntegrationUtils::kLoginItems, L"hasInstalledUserLoginItem",
                    kFormerLoginItemName);
}

void LinuxMigration::MigrateSidebar() {
  RemoveFormerEntry(LinuxIntegrationUtils::kSidebar, L"hasInstalledSidebar", kFormerSidebarName);
}

void LinuxMigration::RemoveFormerEntry(int list, const wchar_t* installedKey,
                                       const wchar_t* name) {
  // The header takes a plain int so that it need not include the desktop utilities.
  const auto listType = static_cast<LinuxIntegrationUtils::ListType>(list);
  const boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  // Both the mark and the entry are needed; with only one of them, neither is touched.
  if (preferences->GetBoolSetting(installedKey, false) &&
      LinuxIntegrationUtils::findPathFromList(listType, name)) {
    LinuxIntegrationUtils::removePathFromList(listType, name);
    preferences->DeleteSetting(installedKey);
  }
}

}  // namespace ZEV
