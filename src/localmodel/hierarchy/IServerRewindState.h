#pragma once

#include <string>

#include "localdb/records/FileInformation.h"

namespace ZEV {

// Whether the server's workspace went back to an older state than this installation had seen (a
// service restored from a backup) and no pass has settled every side since. While it is set a
// pass must not take what the server lost for the user's deletions or older versions for edits.
// Thread contract: the synchronisation thread, as the server hierarchy that implements it.
class IServerRewindState {
 public:
  virtual ~IServerRewindState() = default;
  virtual bool IsWorkspaceRewound() = 0;
  virtual void SetWorkspaceRewound(bool rewound) = 0;
  // Where the server holds the item now, wherever it moved: false when the server lost it.
  virtual bool GetServerFile(const std::wstring& fileID, FileInformation& out) = 0;
  virtual bool HoldsServerFolder(const std::wstring& folderID) = 0;
};

}  // namespace ZEV
