/*
 * Collects what changed on the server after a given revision and answers lookups from two maps,
 * files by ID and folder parents by ID. Refresh must run first: it fetches the changes, and Gather
 * flattens the nested folder entries into the maps. The lookups read those maps and send no
 * request.
 */
#include "serverapi/ServerChangesSinceRead.h"

#include "serverapi/WorkspaceServerAPI.h"

namespace ZEV {

void ServerChangesSinceRead::Refresh(const std::wstring& readRevision) {
  if (readRevision != readRevision_) {
    readRevision_ = readRevision;
    reached_ = readRevision;
    files_.clear();
    parents_.clear();
  }
  // Asks from reached_, not from the revision read: if the pass read 10 and the last answer went
  // up to 12, this fetches what came after 12. When the request throws, reached_ stays put and the
  // next refresh covers the same range.
  const boost::shared_ptr<WorkspaceFolderChanges> changes =
      api_.GetWorkspaceChangesSinceVersion(reached_);
  Gather(*changes);
  const std::wstring reached = changes->Folder.GetFolderVersionID();
  // Without a version in the answer the old mark stays, and gathering the same changes again
  // merely overwrites the same keys.
  if (!reached.empty()) {
    reached_ = reached;
  }
}

const std::wstring* ServerChangesSinceRead::ContentVersion(const std::wstring& fileID) const {
  const auto found = files_.find(fileID);
  return found == files_.end() || found->second.deleted ? nullptr : &found->second.contentVersion;
}

bool ServerChangesSinceRead::WasDeleted(const std::wstring& fileID) const {
  const auto found = files_.find(fileID);
  return found != files_.end() && found->second.deleted;
}

std::vector<std::pair<std::wstring, std::wstring>> ServerChangesSinceRead::FilesBelow(
    const std::wstring& folderID) const {
  std::vector<std::pair<std::wstring, std::wstring>> below;
  for (const auto& [fileID, revision] : files_) {
    if (!revision.deleted && IsBelow(revision.folderID, folderID)) {
      below.emplace_back(fileID, revision.contentVersion);
    }
  }
  return below;
}

bool ServerChangesSinceRead::IsBelow(std::wstring folderID, const std::wstring& ancestorID) const {
  // Bounded by the folders known, should a broken answer ever make a loop of parents.
  for (std::size_t steps = 0; steps <= parents_.size(); ++steps) {
    // Tested before the first step up, so a folder counts as below itself and files directly in it
    // match.
    if (folderID == ancestorID) {
      return true;
    }
    const auto parent = parents_.find(folderID);
    if (parent == parents_.end()) {
      return false;
    }
    folderID = parent->second;
  }
  return false;
}

void ServerChangesSinceRead::Gather(const WorkspaceFolderChanges& entry) {
  const std::wstring& folderID = entry.Folder.GetFolderID();
  for (const FileInformation& file : entry.ChangedFiles) {
    files_[file.GetFileID()] = Revision{folderID, file.GetContentVersion()};
  }
  // Runs after the changed files, so a file in both lists of one entry ends up as deleted.
  for (const FileInformation& file : entry.DeletedFiles) {
    files_[file.GetFileID()] = Revision{folderID, file.GetContentVersion(), true};
  }
  for (const auto& child : entry.ChildChanges) {
    parents_[child->Folder.GetFolderID()] = folderID;
    Gather(*child);
  }
}

}  // namespace ZEV
