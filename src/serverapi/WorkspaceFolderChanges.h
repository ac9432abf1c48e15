#pragma once

#include <boost/shared_ptr.hpp>
#include <vector>

#include "localdb/records/FileInformation.h"
#include "localdb/records/FolderInformation.h"

namespace ZEV {

// One folder of a change list (or of a full snapshot): the folder as the server sent it,
// whether it was deleted, its added or changed files, its deleted files, and one entry per
// subfolder that holds a change, in the server's order. The root entry stands for the
// workspace root folder (ID "0"). A plain value; no lock.
struct WorkspaceFolderChanges {
  bool Deleted = false;
  FolderInformation Folder;
  std::vector<FileInformation> ChangedFiles;
  std::vector<FileInformation> DeletedFiles;
  std::vector<boost::shared_ptr<WorkspaceFolderChanges>> ChildChanges;
};

}  // namespace ZEV
