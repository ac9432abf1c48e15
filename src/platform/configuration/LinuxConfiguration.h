#pragma once

#include <string>

#include "foundation/Configuration.h"

namespace ZEV {

// Folder locations of one generation on Linux: the user (workspace) folder
// ~/<name>, the administration folder $XDG_DATA_HOME/<name> and the user's
// freedesktop.org home trash $XDG_DATA_HOME/Trash. The environment is read on
// every call, so the object holds nothing but the generation's folder name.
class LinuxConfiguration : public Configuration {
 public:
  std::wstring GetWorkspaceAdminFolderspec() override;
  std::wstring GetWorkspaceUserFolderspec() override;
  std::wstring GetWorkspaceTrashFolderspec() override;

 protected:
  explicit LinuxConfiguration(std::wstring folderName);

 private:
  const std::wstring folderName_;
};

}  // namespace ZEV
