/*
 * Lookups and checks shared by the route handlers. An e-mail address leads to an account and from
 * there to the account's own workspace, while a viewed item leads to whichever workspace holds it.
 * A failed check throws ApiError, so one placed before the first change leaves the model as it
 * was.
 */
#include "handlers/HandlerSupport.h"

#include "core/NameRules.h"

namespace ZEVRef {

const UserAccount& AccountOf(const ServerModel& model, const std::string& email) {
  const UserAccount* account = model.users.Find(email);
  if (account == nullptr) {
    throw ApiError(401, ErrorCodes::kTokenInvalid, "the account no longer exists");
  }
  return *account;
}

Workspace& WorkspaceOf(ServerModel& model, const std::string& email) {
  return model.workspaces.at(AccountOf(model, email).workspaceId);
}

const Workspace& WorkspaceOf(const ServerModel& model, const std::string& email) {
  return model.workspaces.at(AccountOf(model, email).workspaceId);
}

void CheckWritable(const ViewItem& entry) {
  if (!entry.writable) {
    throw ApiError(403, ErrorCodes::kReadOnly, "the folder is read-only");
  }
}

Workspace& HolderOf(ServerModel& model, const ViewItem& entry) {
  return model.workspaces.at(entry.workspaceId);
}

void CheckItemName(const std::string& name, const ServerLimits& limits, bool folder) {
  NameRules::Check(name, folder ? limits.maxFolderNameLength : limits.maxFileNameLength,
                   folder ? "the folder name" : "the file name");
}

void CheckFolderRoom(const Workspace& workspace, const std::string& folderId,
                     const ServerLimits& limits, bool folder) {
  const std::size_t files = workspace.CountChildren(folderId, false);
  const std::size_t folders = workspace.CountChildren(folderId, true);
  // The total and the limit of the kind both count. With limits of 10 items and 3 folders, a
  // folder holding 6 files and 3 folders passes the total (9 of 10) but still refuses another
  // folder.
  const bool full =
      files + folders >= limits.maxNumOfItemsInFolder ||
      (folder ? folders >= limits.maxNumOfFoldersInFolder : files >= limits.maxNumOfFilesInFolder);
  if (full) {
    // The agent recognises a full folder by this error code; 500 keeps it from retrying.
    throw ApiError(500, ErrorCodes::kFolderFull, "the folder holds its maximum number of items");
  }
}

}  // namespace ZEVRef
