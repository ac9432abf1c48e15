#pragma once

namespace ZEV {

// The codes that describe a folder of the workspace to the file manager: ZEVFolderType,
// ZEVFolderOwnerType and ZEVFolderShareType.
struct FolderStatus {
  short folderType = 0;
  short ownerType = 0;
  short shareType = 0;
};

}  // namespace ZEV
