#pragma once

#include <vector>

#include "localdb/records/FileInformation.h"
#include "localdb/records/FolderInformation.h"

namespace ZEV {

// One folder of a full listing: the folder, its direct subfolders (public folders left out)
// and its files, in the server's order. A plain value; no lock.
struct WorkspaceFolderContents {
  FolderInformation Folder;
  std::vector<FolderInformation> ChildFolders;
  std::vector<FileInformation> ChildFiles;
};

}  // namespace ZEV
