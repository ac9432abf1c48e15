/*
 * Joins the XdgFolders bases with a folder name; a base path that is not valid UTF-8 makes the
 * getter throw.
 */
#include "platform/configuration/LinuxConfiguration.h"

#include <utility>

#include "foundation/FileSystem.h"
#include "platform/configuration/XdgFolders.h"

namespace ZEV {

LinuxConfiguration::LinuxConfiguration(std::wstring folderName)
    : folderName_(std::move(folderName)) {}

std::wstring LinuxConfiguration::GetWorkspaceAdminFolderspec() {
  return ZEVFS::AppendPath(XdgFolders::DataHome(), folderName_);
}

std::wstring LinuxConfiguration::GetWorkspaceUserFolderspec() {
  return ZEVFS::AppendPath(XdgFolders::Home(), folderName_);
}

// Leaves folderName_ out, so both generations share one trash.
std::wstring LinuxConfiguration::GetWorkspaceTrashFolderspec() {
  return ZEVFS::AppendPath(XdgFolders::DataHome(), L"Trash");
}

}  // namespace ZEV
