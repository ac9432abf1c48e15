/*
 * Judges a workspace by which of its folders and databases exist on disk, and builds the paths of
 * those databases. The database getters go through AdminFile, which asks for the administration
 * folder on each call, so no path is cached here. The status check uses the same getters, and
 * IsValidConfiguration builds on its result. Each check reads the disk anew, so two calls in a row
 * can differ.
 */
#include "foundation/Configuration.h"

#include "foundation/FileSystem.h"
#include "foundation/ProductStrings.h"

namespace ZEV {

IConfiguration::Status Configuration::GetWorkspaceDetailedStatus() {
  const std::wstring user = GetWorkspaceUserFolderspec();
  const bool adminExists = ZEVFS::FolderExists(GetWorkspaceAdminFolderspec());
  const bool userExists = ZEVFS::FolderExists(user);
  if (!userExists) {
    return adminExists ? AdminFolderWithoutUserFolder : WorkspaceDoesNotExist;
  }
  // The user folder exists from here on. Without the administration folder there is no place for
  // the databases, so only the user folder's content decides.
  if (!adminExists) {
    return ZEVFS::IsFolderEmpty(user) ? UserFolderEmptyNoAdminFolder
                                      : UserFolderWithContentNoDatabases;
  }
  // Only these three databases count; a missing participant or file job database does not change
  // the status. When some but not all exist, sync without syncID is not recoverable, even with
  // server present, while server alone or syncID alone gives FlexibleConfigSomeDatabases.
  const bool server = ZEVFS::FileExists(GetServerHierarchyDatabaseFilespec());
  const bool sync = ZEVFS::FileExists(GetWorkspaceSynchronizationDatabaseFilespec());
  const bool syncID = ZEVFS::FileExists(GetWorkspaceSynchronizationIDDatabaseFilespec());
  if (server && sync && syncID) {
    return WorkspaceComplete;
  }
  if (!server && !sync && !syncID) {
    return ZEVFS::IsFolderEmpty(user) ? WorkspaceFoldersEmpty : UserFolderWithContentNoDatabases;
  }
  // The ID map cannot be rebuilt once the file states refer to it.
  return (sync && !syncID) ? DatabasesIncompleteNotRecoverable : FlexibleConfigSomeDatabases;
}

bool Configuration::IsValidConfiguration(bool foldersOnly) {
  if (!ZEVFS::FolderExists(GetWorkspaceAdminFolderspec()) ||
      !ZEVFS::FolderExists(GetWorkspaceUserFolderspec())) {
    return false;
  }
  // With foldersOnly the databases are not looked at: two empty folders pass with true but fail
  // with false, as their status is WorkspaceFoldersEmpty.
  return foldersOnly || GetWorkspaceDetailedStatus() == WorkspaceComplete;
}

std::wstring Configuration::GetApplicationUpdatesFolderspec() {
  return AdminFile(String::kUpdatesFoldername);
}

std::wstring Configuration::GetWorkspaceTempFolderspec() { return ZEVFS::GetPrivateTempFolder(); }

std::wstring Configuration::GetLWVDatabasePath() { return AdminFile(LWVDatabaseFilename()); }

std::wstring Configuration::GetParticipantDatabaseFilespec() {
  return AdminFile(ParticipantDatabaseFilename());
}

std::wstring Configuration::GetServerHierarchyDatabaseFilespec() {
  return AdminFile(ServerHierarchyDatabaseFilename());
}

std::wstring Configuration::GetWorkspaceFileJobDatabaseFilespec() {
  return AdminFile(FileJobDatabaseFilename());
}

std::wstring Configuration::GetWorkspaceSynchronizationIDDatabaseFilespec() {
  return AdminFile(SynchronizationIDDatabaseFilename());
}

std::wstring Configuration::GetWorkspaceSynchronizationDatabaseFilespec() {
  return AdminFile(SynchronizationDatabaseFilename());
}

std::wstring Configuration::GetWorkspacePhoneHomeDatabaseFilespec() {
  return AdminFile(PhoneHomeDatabaseFilename());
}

std::wstring Configuration::AdminFile(const std::wstring& name) {
  return ZEVFS::AppendPath(GetWorkspaceAdminFolderspec(), name);
}

}  // namespace ZEV
