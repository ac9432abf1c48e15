#pragma once

#include "foundation/IConfiguration.h"

namespace ZEV {

// The platform-independent half of the configuration: the workspace status,
// the validity test and every path derived from the administration folder.
// Subclasses name the administration, user and trash folders. Holds no
// state; any thread may call.
class Configuration : public IConfiguration {
 public:
  Status GetWorkspaceDetailedStatus() override;
  bool IsValidConfiguration(bool foldersOnly) override;
  std::wstring GetApplicationUpdatesFolderspec() override;
  std::wstring GetWorkspaceTempFolderspec() override;
  std::wstring GetLWVDatabasePath() override;
  std::wstring GetParticipantDatabaseFilespec() override;
  std::wstring GetServerHierarchyDatabaseFilespec() override;
  std::wstring GetWorkspaceFileJobDatabaseFilespec() override;
  std::wstring GetWorkspaceSynchronizationIDDatabaseFilespec() override;
  std::wstring GetWorkspaceSynchronizationDatabaseFilespec() override;
  std::wstring GetWorkspacePhoneHomeDatabaseFilespec() override;

 private:
  std::wstring AdminFile(const std::wstring& name);
};

}  // namespace ZEV
