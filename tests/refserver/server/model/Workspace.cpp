/*
 * Holds a workspace tree as a map of items, with a name index, folder counts and the usage derived
 * from it; Link and Unlink keep these three in step with the live items. A change first checks its
 * arguments, notes the item with its tracker, edits it between Unlink and Link where name, place
 * or size is affected, stamps it with a new revision and records a Touch for other workspaces.
 * Deleted items stay in the map as tombstones but leave the index. BeginChange has to run before
 * the changes that RollBackChange is to undo.
 */
#include "model/Workspace.h"

#include <algorithm>
#include <set>

#include "core/ApiError.h"
#include "core/ErrorCodes.h"
#include "core/NameRules.h"
#include "core/RandomText.h"

namespace ZEVRef {

namespace {
constexpr std::size_t kIdLength = 16;
}  // namespace

Workspace::Workspace(std::string id, std::string ownerEmail)
    : id_(std::move(id)), ownerEmail_(std::move(ownerEmail)) {}

const Item* Workspace::Find(const std::string& id) const {
  const Item* item = FindAny(id);
  return item != nullptr && !item->deleted ? item : nullptr;
}

const Item* Workspace::FindAny(const std::string& id) const {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : &it->second;
}

bool Workspace::IsFolder(const std::string& id) const {
  if (id == kRootId) {
    return true;
  }
  const Item* item = Find(id);
  return item != nullptr && item->isFolder;
}

std::vector<const Item*> Workspace::Children(const std::string& folderId) const {
  std::vector<const Item*> children;
  const auto it = children_.find(folderId);
  if (it != children_.end()) {
    // The index is sorted by clash key, so children come in that order and not by age or id.
    for (const auto& entry : it->second) {
      children.push_back(&items_.at(entry.second));
    }
  }
  return children;
}

const Item* Workspace::ChildNamed(const std::string& folderId, const std::string& name) const {
  const auto it = children_.find(folderId);
  if (it == children_.end()) {
    return nullptr;
  }
  const auto child = it->second.find(NameRules::ClashKey(name));
  return child == it->second.end() ? nullptr : &items_.at(child->second);
}

std::string Workspace::FreeName(const std::string& folderId, const std::string& name) const {
  std::string candidate = name;
  // Each try numbers the original name, not the last candidate, so the numbers do not pile up.
  for (unsigned n = 1; ChildNamed(folderId, candidate) != nullptr; ++n) {
    candidate = NameRules::Numbered(name, n);
  }
  return candidate;
}

std::size_t Workspace::CountChildren(const std::string& folderId, bool folders) const {
  const auto all = children_.find(folderId);
  const auto subfolders = folderCounts_.find(folderId);
  const std::size_t total = all == children_.end() ? 0 : all->second.size();
  const std::size_t count = subfolders == folderCounts_.end() ? 0 : subfolders->second;
  // Only folders are counted apart; files are the rest: 5 entries with 2 folders make 3 files.
  return folders ? count : total - count;
}

std::uint64_t Workspace::TotalSize(const std::string& folderId) const {
  std::uint64_t total = 0;
  for (const Item* child : Children(folderId)) {
    total += child->isFolder ? TotalSize(child->id) : child->size;
  }
  return total;
}

std::vector<const Item*> Workspace::ChangedSince(std::uint64_t revision) const {
  std::vector<const Item*> changed;
  for (const auto& entry : items_) {
    if (entry.second.changedAt > revision) {
      changed.push_back(&entry.second);
    }
  }
  return changed;
}

Item& Workspace::LiveItem(const std::string& id) {
  const auto it = items_.find(id);
  if (it == items_.end() || it->second.deleted) {
    throw ApiError(404, ErrorCodes::kNotFound, "no such item: " + id);
  }
  // Every caller goes on to change the item.
  itemChanges_.Note(items_, id);
  return it->second;
}

void Workspace::CheckFolder(const std::string& id) const {
  if (!IsFolder(id)) {
    throw ApiError(404, ErrorCodes::kNotFound, "no such folder: " + id);
  }
}

void Workspace::CheckNameFree(const std::string& folderId, const std::string& name,
                              const std::string& exceptId) const {
  const Item* holder = ChildNamed(folderId, name);
  // `exceptId` lets an item clash with itself, so "a.txt" can be renamed to "A.txt". An empty id
  // excepts nothing.
  if (holder != nullptr && holder->id != exceptId) {
    throw ApiError(409, ErrorCodes::kNameConflict, "the folder already holds an item of that name");
  }
}

// Call once for each live item: a second call would count a folder or a file's size twice.
void Workspace::Link(const Item& item) {
  children_[item.parentId][NameRules::ClashKey(item.name)] = item.id;
  if (item.isFolder) {
    ++folderCounts_[item.parentId];
  } else {
    usage_ += item.size;
  }
}

// Has to run while the item still has the parent, name and size it was linked with, since these
// find its index entry and the amount to subtract.
void Workspace::Unlink(const Item& item) {
  auto it = children_.find(item.parentId);
  if (it != children_.end()) {
    it->second.erase(NameRules::ClashKey(item.name));
    if (it->second.empty()) {
      children_.erase(it);
    }
  }
  if (item.isFolder) {
    const auto count = folderCounts_.find(item.parentId);
    if (count != folderCounts_.end() && --count->second == 0) {
      folderCounts_.erase(count);
    }
  } else {
    // The unsigned total stops at 0 instead of wrapping round: with a usage of 10 and a size of 30
    // it becomes 0.
    usage_ -= std::min(usage_, item.size);
  }
}

std::uint64_t Workspace::Advance() { return ++revision_; }

void Workspace::Touched(const Item& item, const std::string& previousParentId, bool subtree) {
  touched_.push_back(Touch{item.id, previousParentId, subtree});
}

std::vector<Touch> Workspace::TakeTouched() {
  std::vector<Touch> touched;
  // The swap leaves the member list empty, so each touch is handed out once.
  touched.swap(touched_);
  return touched;
}

std::vector<std::string> Workspace::Subtree(const std::string& id) const {
  std::vector<std::string> ids;
  if (Find(id) == nullptr) {
    return ids;
  }
  // A stack replaces recursion; a folder comes before everything below it in the result.
  std::vector<std::string> pending{id};
  while (!pending.empty()) {
    ids.push_back(pending.back());
    pending.pop_back();
    for (const Item* child : Children(ids.back())) {
      pending.push_back(child->id);
    }
  }
  return ids;
}

const Mount* Workspace::LiveMount(const std::string& folderId) const {
  const auto it = mounts_.find(folderId);
  return it == mounts_.end() || it->second.deleted ? nullptr : &it->second;
}

void Workspace::AddMount(const std::string& folderId, const std::string& ownerWorkspaceId) {
  mountChanges_.Note(mounts_, folderId);
  // Overwrites a tombstone left by an earlier share of the folder, which makes the mount live
  // again.
  mounts_[folderId] = Mount{folderId, ownerWorkspaceId, false};
}

void Workspace::DropMount(const std::string& folderId) {
  const auto it = mounts_.find(folderId);
  if (it != mounts_.end()) {
    mountChanges_.Note(mounts_, folderId);
    it->second.deleted = true;
  }
}

void Workspace::RecordForeignChanges(const std::string& ownerWorkspaceId,
                                     const std::vector<std::string>& ids) {
  if (ids.empty()) {
    return;
  }
  // All the ids share one revision: at revision 7, three items are stamped 8. An empty list
  // returns above and uses up none.
  const std::uint64_t revision = Advance();
  for (const std::string& id : ids) {
    foreignChanges_.Note(foreign_, id);
    // One entry is kept per item, so a later change replaces the earlier stamp.
    foreign_[id] = ForeignChange{ownerWorkspaceId, revision};
  }
}

void Workspace::Relocate(Item& item, const std::string& parentId, const std::string& name,
                         std::int64_t now) {
  // Copied, because the old parent is needed after the item has moved. `parentId` or `name` may
  // refer to the item's own field, as Rename and Move pass them; assigning such a field to itself
  // changes nothing.
  const std::string previousParent = item.parentId;
  Unlink(item);
  item.parentId = parentId;
  item.name = name;
  Link(item);
  // Only a folder that went to another parent changes who sees the things below it; a rename does
  // not.
  Touched(item, previousParent, item.isFolder && previousParent != parentId);
  // A file's revision names its content, which neither a rename nor a move changes.
  item.revision += item.isFolder ? 1 : 0;
  item.updatedOn = now;
  item.changedAt = Advance();
}

const Item& Workspace::AddFolder(const std::string& parentId, const std::string& name,
                                 std::int64_t now) {
  CheckFolder(parentId);
  CheckNameFree(parentId, name, std::string());
  Item folder;
  folder.id = RandomAlphanumeric(kIdLength);
  folder.isFolder = true;
  folder.name = name;
  folder.parentId = parentId;
  folder.createdOn = folder.updatedOn = now;
  folder.changedAt = Advance();
  // Noted while the id is still absent from the map, so that a rollback can take the new folder
  // out again.
  itemChanges_.Note(items_, folder.id);
  Item& stored = items_[folder.id] = folder;
  Link(stored);
  Touched(stored, parentId, false);
  return stored;
}

const Item& Workspace::AddFile(Item file, std::int64_t now) {
  CheckFolder(file.parentId);
  CheckNameFree(file.parentId, file.name, std::string());
  // The id, kind, revision, deleted flag and times given by the caller are replaced; the other
  // fields are stored as they came.
  file.id = RandomAlphanumeric(kIdLength);
  file.isFolder = false;
  file.revision = 1;
  file.deleted = false;
  file.createdOn = file.updatedOn = now;
  file.changedAt = Advance();
  itemChanges_.Note(items_, file.id);
  Item& stored = items_[file.id] = file;
  Link(stored);
  Touched(stored, stored.parentId, false);
  return stored;
}

const Item& Workspace::Rename(const std::string& id, const std::string& name, std::int64_t now) {
  Item& item = LiveItem(id);
  CheckNameFree(item.parentId, name, id);
  Relocate(item, item.parentId, name, now);
  return item;
}

const Item& Workspace::Move(const std::string& id, const std::string& parentId, std::int64_t now) {
  Item& item = LiveItem(id);
  CheckFolder(parentId);
  if (item.isFolder) {
    // Walks from the target up to the root; meeting the moved folder on the way means the target
    // is the folder or lies below it. With A/B/C, moving A into C visits C, B and A and throws.
    // Without this the branch would become a loop cut off from the root. A move to the root skips
    // the walk.
    for (std::string up = parentId; up != kRootId; up = items_.at(up).parentId) {
      if (up == id) {
        throw ApiError(400, ErrorCodes::kInvalidArgument, "a folder cannot move into itself");
      }
    }
  }
  CheckNameFree(parentId, item.name, id);
  Relocate(item, parentId, item.name, now);
  return item;
}

std::vector<std::string> Workspace::Remove(const std::string& id, std::int64_t now) {
  LiveItem(id);
  // The whole subtree gets this one revision, so a change list reports either all of the deletion
  // or none of it, as long as its tombstones are kept.
  const std::uint64_t revision = Advance();
  std::vector<std::string> freed;
  std::vector<std::string> pending{id};
  while (!pending.empty()) {
    itemChanges_.Note(items_, pending.back());
    Item& item = items_.at(pending.back());
    pending.pop_back();
    // The children are queued before the item goes; each is unlinked on its own turn, which
    // empties the folder's index entry.
    for (const Item* child : Children(item.id)) {
      pending.push_back(child->id);
    }
    Unlink(item);
    if (!item.blobId.empty()) {
      freed.push_back(item.blobId);
      item.blobId.clear();
    }
    // The name and parent stay on the tombstone, so that UserView can still walk up from it to a
    // shared folder.
    item.deleted = true;
    item.updatedOn = now;
    item.changedAt = revision;
    Touched(item, item.parentId, false);
  }
  return freed;
}

std::string Workspace::ReplaceContent(const std::string& id, const Item& content,
                                      std::int64_t now) {
  Item& item = LiveItem(id);
  // Taken out with the old size and linked again with the new one, so that the usage follows:
  // replacing 100 bytes by 140 adds 40.
  Unlink(item);
  std::string previousBlob = item.blobId;
  item.size = content.size;
  item.md5 = content.md5;
  item.blobId = content.blobId;
  // Zero means that no client time was given; the file then keeps the one it had.
  if (content.clientCreateMs != 0) {
    item.clientCreateMs = content.clientCreateMs;
  }
  if (content.clientUpdateMs != 0) {
    item.clientUpdateMs = content.clientUpdateMs;
  }
  Link(item);
  item.revision += 1;
  item.updatedOn = now;
  item.changedAt = Advance();
  Touched(item, item.parentId, false);
  return previousBlob;
}

Item& Workspace::TouchFolder(const std::string& id, std::int64_t now, bool subtree) {
  // The root is no item, so "0" ends in a 404 here too.
  Item& item = LiveItem(id);
  if (!item.isFolder) {
    throw ApiError(404, ErrorCodes::kNotFound, "no such folder: " + id);
  }
  item.revision += 1;
  item.updatedOn = now;
  item.changedAt = Advance();
  Touched(item, item.parentId, subtree);
  return item;
}

Item& Workspace::TouchItem(const std::string& id, std::int64_t now) {
  Item& item = LiveItem(id);
  if (item.isFolder) {
    // A folder gets a new revision and passes the change on for everything below it, unlike a
    // file.
    return TouchFolder(id, now, true);
  }
  item.updatedOn = now;
  item.changedAt = Advance();
  Touched(item, item.parentId, false);
  return item;
}

void Workspace::ForgetDeletions(std::uint64_t keep) {
  std::vector<std::pair<std::uint64_t, std::string>> tombstones;
  for (const auto& entry : items_) {
    if (entry.second.deleted) {
      tombstones.emplace_back(entry.second.changedAt, entry.first);
    }
  }
  if (tombstones.size() <= keep) {
    return;
  }
  // Sorts by revision first, so the oldest deletions lead; those of one revision are ordered by
  // id.
  std::sort(tombstones.begin(), tombstones.end());
  // With 5 tombstones and `keep` 3, the first 2 go. If they were deleted at revisions 4 and 6, the
  // oldest usable revision becomes 6: a list from 6 asks only for later changes and misses
  // nothing.
  const std::size_t drop = tombstones.size() - keep;
  for (std::size_t i = 0; i < drop; ++i) {
    itemChanges_.Note(items_, tombstones[i].second);
    items_.erase(tombstones[i].second);
    // A change list from before this deletion could no longer report it.
    oldestRevision_ = std::max(oldestRevision_, tombstones[i].first);
  }
}

// Replaces the tree, mounts and foreign changes but not the id or the owner. The trackers are
// cleared and nothing is noted, so the loaded state counts as already saved.
void Workspace::Restore(std::uint64_t revision, std::uint64_t oldestRevision,
                        std::vector<Item> items, std::vector<Mount> mounts,
                        std::map<std::string, ForeignChange> foreign) {
  mounts_.clear();
  for (Mount& mount : mounts) {
    mounts_[mount.folderId] = std::move(mount);
  }
  foreign_ = std::move(foreign);
  touched_.clear();
  itemChanges_.Clear();
  mountChanges_.Clear();
  foreignChanges_.Clear();
  revision_ = revisionBefore_ = revision;
  oldestRevision_ = oldestBefore_ = oldestRevision;
  // Index, counts and usage start from nothing because Link adds to them; tombstones go into the
  // map only.
  usage_ = 0;
  items_.clear();
  children_.clear();
  folderCounts_.clear();
  for (Item& item : items) {
    Item& stored = items_[item.id] = std::move(item);
    if (!stored.deleted) {
      Link(stored);
    }
  }
}

std::vector<std::string> Workspace::ReturnTo(const std::map<std::string, Item>& items,
                                             std::uint64_t revision,
                                             std::uint64_t oldestRevision) {
  // Contents that live items of the backup use must not be reported as free, even if another item
  // holds them now.
  std::set<std::string> kept;
  for (const auto& entry : items) {
    if (!entry.second.deleted && !entry.second.blobId.empty()) {
      kept.insert(entry.second.blobId);
    }
  }
  std::vector<std::string> freed;
  for (const auto& entry : items_) {
    // This loop notes the present items and the one below those of the backup, so that items which
    // vanish and items which come back are both tracked. Both must run before the map is replaced.
    itemChanges_.Note(items_, entry.first);
    if (!entry.second.deleted && !entry.second.blobId.empty() &&
        kept.count(entry.second.blobId) == 0) {
      freed.push_back(entry.second.blobId);
    }
  }
  for (const auto& entry : items) {
    itemChanges_.Note(items_, entry.first);
  }
  items_ = items;
  children_.clear();
  folderCounts_.clear();
  usage_ = 0;
  for (const auto& entry : items_) {
    if (!entry.second.deleted) {
      Link(entry.second);
    }
  }
  // The counter may go backwards: back from 12 to 9, the next change gets 10 again.
  revision_ = revision;
  oldestRevision_ = oldestRevision;
  // Touches of the tree that was replaced are dropped, so they are not passed on to other
  // workspaces.
  touched_.clear();
  return freed;
}

void Workspace::ChangesSaved() {
  itemChanges_.Saved();
  mountChanges_.Saved();
  foreignChanges_.Saved();
}

void Workspace::BeginChange() {
  itemChanges_.Begin();
  mountChanges_.Begin();
  foreignChanges_.Begin();
  // The trackers cover the maps only, so the two counters are remembered here.
  revisionBefore_ = revision_;
  oldestBefore_ = oldestRevision_;
}

void Workspace::RollBackChange() {
  // The name index and the usage follow the items: take the changed ones out, put the old back.
  std::vector<std::string> ids;
  for (const auto& entry : itemChanges_.Before()) {
    // The ids are kept in a list of their own for the second pass, which runs after the tracker
    // has rolled back.
    ids.push_back(entry.first);
    const Item* now = Find(entry.first);
    // An item that the change deleted or erased has left the index already and must not be
    // subtracted again.
    if (now != nullptr) {
      Unlink(*now);
    }
  }
  // All changed items are out of the index before any old one returns. If x was renamed from "a"
  // to "b" and y then took "a", undoing them one at a time could erase an entry just put back.
  itemChanges_.RollBack(items_);
  for (const std::string& id : ids) {
    const Item* restored = Find(id);
    // Items that the change created are gone now, and those that were tombstones before stay out
    // of the index.
    if (restored != nullptr) {
      Link(*restored);
    }
  }
  mountChanges_.RollBack(mounts_);
  foreignChanges_.RollBack(foreign_);
  revision_ = revisionBefore_;
  oldestRevision_ = oldestBefore_;
  // Undone changes must not reach other workspaces.
  touched_.clear();
}

}  // namespace ZEVRef
