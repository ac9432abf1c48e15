#pragma once

#include <string>

#include "localmodel/records/FolderCheckpoint.h"
#include "localmodel/records/SynchronizedFolder.h"

namespace ZEV {

// Whether a child of folder is to be made on the side of `side` (a checkpoint
// member of SynchronizedFolder) under `name`: it stands in the folder on the
// other side and is missing on this one. Names compare as the server does,
// regardless of letter case.
bool NewFolderTakesName(const SynchronizedFolder& folder,
                        FolderCheckpoint SynchronizedFolder::*side,
                        FolderCheckpoint SynchronizedFolder::*other, const std::wstring& name);

}  // namespace ZEV
