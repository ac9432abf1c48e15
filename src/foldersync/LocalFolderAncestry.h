#pragma once

#include <set>
#include <string>

#include "localmodel/FolderInformation.h"
#include "localmodel/IFolderHierarchy.h"

namespace ZEV {

// Whether folder stands below the folder with ancestorID on this disk, by the
// parent chain of the local view. A chain that cannot be followed (no view,
// a folder not found) counts as not below.
bool IsBelowOnDisk(IFolderHierarchy* localView, const FolderInformation& folder,
                   const std::wstring& ancestorID);

// Whether the folder with folderID and the folders above it on this disk
// began to leave it only in this pass, after the scan: at least one of them
// is leaving (selected, its removal pending) and every one that is was set
// leaving in this pass (its ID is in leftThisPass). A folder found gone
// below them at the scan was then taken off the disk by the user, not by a
// removal. A chain that cannot be followed counts as not.
bool LeavesOnlySinceTheScan(IFolderHierarchy* localView, const std::wstring& folderID,
                            const std::set<std::wstring>& leftThisPass);

}  // namespace ZEV
