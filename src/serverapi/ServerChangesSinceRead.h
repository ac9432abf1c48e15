#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "serverapi/WorkspaceFolderChanges.h"

namespace ZEV {

class WorkspaceServerAPI;

// The file revisions the server holds now for files changed since a pass read the server's
// changes. The server deletes whatever revision it holds, so an operation decided on the revision
// read must look here right before it goes. Each refresh fetches only the changes since the
// previous one of the same pass: a pass that deletes many files reads each change once.
//
// Thread contract: one thread at a time (that of its ServerFileManager).
class ServerChangesSinceRead {
 public:
  explicit ServerChangesSinceRead(WorkspaceServerAPI& api) : api_(api) {}

  // Brings the gathered changes up to the server's present. `readRevision` is the workspace
  // revision the pass read; another one than the last starts over from it. Request failures
  // pass out and leave what was gathered.
  void Refresh(const std::wstring& readRevision);
  // The content version the server holds now for the file, when it changed since the read;
  // null when it did not, or was deleted.
  const std::wstring* ContentVersion(const std::wstring& fileID) const;
  // Whether the file was deleted on the server since the read.
  bool WasDeleted(const std::wstring& fileID) const;
  // The files changed since the read that the server holds now anywhere below the folder, with
  // their content versions.
  std::vector<std::pair<std::wstring, std::wstring>> FilesBelow(const std::wstring& folderID) const;

 private:
  struct Revision {
    std::wstring folderID;
    std::wstring contentVersion;
    bool deleted = false;
  };

  void Gather(const WorkspaceFolderChanges& entry);
  bool IsBelow(std::wstring folderID, const std::wstring& ancestorID) const;

  WorkspaceServerAPI& api_;
  std::wstring readRevision_;
  std::wstring reached_;  // the revision the gathered changes go up to
  std::unordered_map<std::wstring, Revision> files_;
  // Each folder's parent as the latest change list placed it (every changed item comes inside
  // all its ancestors).
  std::unordered_map<std::wstring, std::wstring> parents_;
};

}  // namespace ZEV
