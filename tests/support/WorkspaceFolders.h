#pragma once

#include <filesystem>
#include <string>

#include "foundation/IConfiguration.h"
#include "foundation/TextUtils.h"

namespace ZEVTest {

// Makes the configuration's workspace, administration and temporary folders, which a
// synchronisation context needs before it opens its databases, and returns the workspace
// folder (UTF-8).
inline std::string MakeWorkspaceFolders() {
  const auto config = ZEV::IConfiguration::RawFactory();
  for (const std::wstring& folder :
       {config->GetWorkspaceUserFolderspec(), config->GetWorkspaceAdminFolderspec(),
        config->GetWorkspaceTempFolderspec()}) {
    std::filesystem::create_directories(ZEV::WideToUTF8(folder));
  }
  return ZEV::WideToUTF8(config->GetWorkspaceUserFolderspec());
}

}  // namespace ZEVTest
