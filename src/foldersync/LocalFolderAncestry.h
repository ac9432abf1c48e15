#pragma once

#include <string>

#include "localdb/records/FolderInformation.h"
#include "localmodel/hierarchy/IFolderHierarchy.h"

namespace ZEV {

// Whether folder stands below the folder with ancestorID on this disk, by the
// parent chain of the local view. A chain that cannot be followed (no view,
// a folder not found) counts as not below.
bool IsBelowOnDisk(IFolderHierarchy* localView, const FolderInformation& folder,
                   const std::wstring& ancestorID);

}  // namespace ZEV
