#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/ServerModel.h"

namespace ZEVRef {

// One item as an account sees it.
struct ViewItem {
  std::string workspaceId;     // the workspace that holds the item
  const Item* item = nullptr;  // live, or a tombstone in change lists
  bool writable = true;        // the account may change what the folder holds
  bool mountRoot = false;      // a folder shared with the account: its parent reads "0"

  bool Foreign(const std::string& ownWorkspaceId) const { return workspaceId != ownWorkspaceId; }
  std::string ParentId() const { return mountRoot ? Workspace::kRootId : item->parentId; }
};

// An item in a change list; `visible` is false for an item the account no longer sees (it left
// the shared folder, or the share went), which is reported deleted.
struct ViewChange {
  ViewItem entry;
  bool visible = true;
};

// What one account sees: its own workspace and, at its top, the folders that other accounts
// shared with it and it accepted (read-only or writable by the participant's permission).
// Valid while the server state's lock is held; reads only.
class UserView {
 public:
  // Throws ApiError 401 when the account no longer exists.
  UserView(const ServerModel& model, const std::string& email);

  const UserAccount& Account() const { return *account_; }
  const Workspace& Own() const { return *own_; }

  // A live item the account sees (the root "0" is no item).
  std::optional<ViewItem> Find(const std::string& id) const;
  // A live folder the account sees, or the root; throws ApiError 404 otherwise.
  ViewItem Folder(const std::string& id) const;
  // The folders and files of a folder (or of the root, shared folders included).
  std::vector<ViewItem> Children(const std::string& folderId) const;
  // An item of `workspaceId`, live or a tombstone, where the account sees it.
  std::optional<ViewItem> Locate(const std::string& workspaceId, const std::string& id) const;
  // Items changed after `revision` of the account's workspace.
  std::vector<ViewChange> ChangedSince(std::uint64_t revision) const;

 private:
  std::optional<ViewItem> LocateForeign(const Workspace& owner, const std::string& id) const;

  const ServerModel& model_;
  const UserAccount* account_;
  const Workspace* own_;
};

}  // namespace ZEVRef
