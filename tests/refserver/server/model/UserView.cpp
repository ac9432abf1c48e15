/*
 * Answers what one account sees by joining its own workspace with the accepted folders of others,
 * without copying any item. The constructor finds the account and its workspace; lookups then try
 * the own tree first and the owners of live mounts after it. An item of another workspace is seen
 * only if walking up its parents meets a folder that is mounted here and accepted by this account.
 * Results point into the model, so they last no longer than the items do.
 */
#include "model/UserView.h"

#include <set>

#include "core/ApiError.h"
#include "core/ErrorCodes.h"
#include "model/Sharing.h"

namespace ZEVRef {
namespace {
// Bounds the walk up the parents, so that even a chain that loops ends, with the item taken as not
// seen.
constexpr int kMaxDepth = 100000;
}  // namespace

UserView::UserView(const ServerModel& model, const std::string& email) : model_(model) {
  account_ = model.users.Find(email);
  if (account_ == nullptr) {
    throw ApiError(401, ErrorCodes::kTokenInvalid, "the account no longer exists");
  }
  own_ = &model.workspaces.at(account_->workspaceId);
}

std::optional<ViewItem> UserView::LocateForeign(const Workspace& owner,
                                                const std::string& id) const {
  const Item* item = owner.FindAny(id);
  const Item* current = item;
  // The walk starts at the item itself and takes tombstones along, so a deleted file below a live
  // shared folder is still found. The nearest mounted folder decides: if both A and A/B are
  // mounted, the permission on B holds for a file in B.
  for (int depth = 0; current != nullptr && depth < kMaxDepth; ++depth) {
    const Mount* mount = current->isFolder ? own_->LiveMount(current->id) : nullptr;
    if (mount != nullptr && mount->ownerWorkspaceId == owner.Id() && !current->deleted) {
      const Participant* participant = Sharing::AcceptedParticipant(*current, account_->email);
      if (participant == nullptr) {
        return std::nullopt;
      }
      // The last field is true only when the first step matched, that is when the item is the
      // mounted folder itself.
      return ViewItem{owner.Id(), item, participant->canWrite, current == item};
    }
    current = current->parentId == Workspace::kRootId ? nullptr : owner.FindAny(current->parentId);
  }
  return std::nullopt;
}

std::optional<ViewItem> UserView::Locate(const std::string& workspaceId,
                                         const std::string& id) const {
  if (workspaceId == own_->Id()) {
    const Item* item = own_->FindAny(id);
    return item == nullptr ? std::nullopt : std::optional<ViewItem>(ViewItem{own_->Id(), item});
  }
  const auto owner = model_.workspaces.find(workspaceId);
  return owner == model_.workspaces.end() ? std::nullopt : LocateForeign(owner->second, id);
}

std::optional<ViewItem> UserView::Find(const std::string& id) const {
  if (const Item* item = own_->Find(id)) {
    return ViewItem{own_->Id(), item};
  }
  // A set, because several mounts can come from one owner, whose tree need be searched only once.
  std::set<std::string> owners;
  for (const auto& mount : own_->Mounts()) {
    if (!mount.second.deleted) {
      owners.insert(mount.second.ownerWorkspaceId);
    }
  }
  for (const std::string& owner : owners) {
    auto found = Locate(owner, id);
    if (found && !found->item->deleted) {
      return found;
    }
  }
  return std::nullopt;
}

ViewItem UserView::Folder(const std::string& id) const {
  if (id == Workspace::kRootId) {
    // The root has no item, so callers must test for it before they use `item`.
    return ViewItem{own_->Id(), nullptr};
  }
  auto found = Find(id);
  if (!found || !found->item->isFolder) {
    throw ApiError(404, ErrorCodes::kNotFound, "no such folder: " + id);
  }
  return *found;
}

std::vector<ViewItem> UserView::Children(const std::string& folderId) const {
  const ViewItem folder = Folder(folderId);
  const Workspace& holder = model_.workspaces.at(folder.workspaceId);
  std::vector<ViewItem> children;
  for (const Item* child : holder.Children(folderId)) {
    // Children take over the write permission of the folder they were listed through.
    children.push_back(ViewItem{holder.Id(), child, folder.writable, false});
  }
  if (folderId == Workspace::kRootId) {
    for (const auto& mount : own_->Mounts()) {
      auto shared =
          mount.second.deleted ? std::nullopt : Locate(mount.second.ownerWorkspaceId, mount.first);
      if (shared && !shared->item->deleted && shared->mountRoot) {
        children.push_back(*shared);
      }
    }
  }
  return children;
}

std::vector<ViewChange> UserView::ChangedSince(std::uint64_t revision) const {
  std::vector<ViewChange> changes;
  for (const Item* item : own_->ChangedSince(revision)) {
    changes.push_back(ViewChange{ViewItem{own_->Id(), item}, true});
  }
  for (const auto& entry : own_->ForeignChanges()) {
    // The stamp is a revision of this account's workspace, not of the owner's, so it compares
    // directly with the caller's.
    if (entry.second.revision <= revision) {
      continue;
    }
    const auto owner = model_.workspaces.find(entry.second.ownerWorkspaceId);
    const Item* item =
        owner == model_.workspaces.end() ? nullptr : owner->second.FindAny(entry.first);
    if (item == nullptr) {
      continue;  // forgotten since: nothing left to report
    }
    const auto seen = LocateForeign(owner->second, entry.first);
    // An item out of sight is still listed, with `visible` false, so that the account learns it is
    // gone.
    changes.push_back(seen ? ViewChange{*seen, true}
                           : ViewChange{ViewItem{owner->first, item, false, false}, false});
  }
  return changes;
}

}  // namespace ZEVRef
