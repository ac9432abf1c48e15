#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "localdb/records/FolderInformation.h"
#include "localmodel/records/SynchronizedFolder.h"

namespace ZEV {

// Completes target with every state that source holds: each of the source's
// four states (local and remote, last and current) that is present replaces
// the target's state of the same kind as a copy; absent ones leave the
// target's as it was. Nothing else of either record changes. Returns target.
// Used to join the two halves of a folder that moved on one side.
boost::shared_ptr<SynchronizedFolder> MergeFolders(boost::shared_ptr<SynchronizedFolder> target,
                                                   boost::shared_ptr<SynchronizedFolder> source);

// A copy of folder whose version ID is version.
FolderInformation FolderWithVersion(const FolderInformation& folder, const std::wstring& version);

}  // namespace ZEV
