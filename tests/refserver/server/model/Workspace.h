#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/ChangeTracker.h"
#include "model/Item.h"

namespace ZEVRef {

// A folder of another workspace that was shared with this one and accepted; it appears at the top
// of this workspace. A mount that went (the share was left or withdrawn) stays as a tombstone.
struct Mount {
  std::string folderId;
  std::string ownerWorkspaceId;
  bool deleted = false;
};

// A change of an item of another workspace that this workspace sees through a mount, stamped with
// this workspace's revision so that change lists can report it.
struct ForeignChange {
  std::string ownerWorkspaceId;
  std::uint64_t revision = 0;
};

// An item changed by the last operations, with the parent it had before, so that the change can
// be passed on to the workspaces that see it (before or after a move).
struct Touch {
  std::string id;
  std::string previousParentId;
  bool subtree = false;  // everything below the item changed visibility too
};

// The tree of one user's workspace: folders and files under the root "0", names unique within a
// folder without regard to letter case, a revision counter that every change advances, and the
// tombstones of deleted items for change lists.
// Not thread-safe: the server state's lock guards every workspace.
class Workspace {
 public:
  static constexpr const char* kRootId = "0";

  Workspace() = default;
  Workspace(std::string id, std::string ownerEmail);

  const std::string& Id() const { return id_; }
  const std::string& OwnerEmail() const { return ownerEmail_; }
  std::uint64_t Revision() const { return revision_; }
  // The oldest revision a change list can start from; older ones were forgotten with their
  // tombstones.
  std::uint64_t OldestRevision() const { return oldestRevision_; }
  std::uint64_t Usage() const { return usage_; }

  // Live items only (the root is no item).
  const Item* Find(const std::string& id) const;
  // Live items and tombstones.
  const Item* FindAny(const std::string& id) const;
  bool IsFolder(const std::string& id) const;  // live folder or the root
  std::vector<const Item*> Children(const std::string& folderId) const;
  const Item* ChildNamed(const std::string& folderId, const std::string& name) const;
  // `name`, or the first "stem (n).ext" that no item of the folder holds.
  std::string FreeName(const std::string& folderId, const std::string& name) const;
  std::size_t CountChildren(const std::string& folderId, bool folders) const;
  // Sum of the sizes of the live files below a folder.
  std::uint64_t TotalSize(const std::string& folderId) const;
  // Items whose last change or deletion is newer than `revision`.
  std::vector<const Item*> ChangedSince(std::uint64_t revision) const;

  // Changes. Each advances the revision and throws ApiError (404 unknown item or folder, 409 name
  // clash, 400 a folder moved into itself) before touching anything.
  const Item& AddFolder(const std::string& parentId, const std::string& name, std::int64_t now);
  const Item& AddFile(Item file, std::int64_t now);
  const Item& Rename(const std::string& id, const std::string& name, std::int64_t now);
  const Item& Move(const std::string& id, const std::string& parentId, std::int64_t now);
  // Deletes an item and everything below it; returns the content blobs no longer used.
  std::vector<std::string> Remove(const std::string& id, std::int64_t now);
  // Puts new content into a file; returns the blob it used before.
  std::string ReplaceContent(const std::string& id, const Item& content, std::int64_t now);
  // Marks a folder changed after its sharing settings changed; `subtree` when the change alters
  // what other workspaces see below it.
  Item& TouchFolder(const std::string& id, std::int64_t now, bool subtree = false);
  // Marks a file or folder changed after a flag changed (a file keeps its content revision).
  Item& TouchItem(const std::string& id, std::int64_t now);
  // The live item and everything live below it.
  std::vector<std::string> Subtree(const std::string& id) const;
  // The items changed since the last call, for passing changes on to other workspaces.
  std::vector<Touch> TakeTouched();

  // Folders of other workspaces shared with this one.
  const std::map<std::string, Mount>& Mounts() const { return mounts_; }
  const Mount* LiveMount(const std::string& folderId) const;
  void AddMount(const std::string& folderId, const std::string& ownerWorkspaceId);
  void DropMount(const std::string& folderId);
  // Advances the revision once and stamps the given items of another workspace with it.
  void RecordForeignChanges(const std::string& ownerWorkspaceId,
                            const std::vector<std::string>& ids);
  const std::map<std::string, ForeignChange>& ForeignChanges() const { return foreign_; }
  // Forgets the oldest tombstones beyond `keep`, moving the oldest usable revision forward.
  void ForgetDeletions(std::uint64_t keep);

  // For the data folder.
  const std::map<std::string, Item>& Items() const { return items_; }
  void Restore(std::uint64_t revision, std::uint64_t oldestRevision, std::vector<Item> items,
               std::vector<Mount> mounts = {}, std::map<std::string, ForeignChange> foreign = {});
  // Puts the tree back as a backup held it: every item, tombstone and the revision counter as
  // they were, so that items made since are gone without a trace, as on a server restored from
  // a backup. Mounts and foreign changes stay. Returns the contents no longer used.
  std::vector<std::string> ReturnTo(const std::map<std::string, Item>& items,
                                    std::uint64_t revision, std::uint64_t oldestRevision);
  // What changed since the data folder last saw this workspace: items, mounts and foreign
  // changes by id, each with the state the data folder holds of it.
  const ChangeTracker<Item>::Images& UnsavedItems() const { return itemChanges_.Unsaved(); }
  const ChangeTracker<Mount>::Images& UnsavedMounts() const { return mountChanges_.Unsaved(); }
  const ChangeTracker<ForeignChange>::Images& UnsavedForeignChanges() const {
    return foreignChanges_.Unsaved();
  }
  // The data folder now holds the workspace as it is.
  void ChangesSaved();
  // A change starts; RollBackChange puts back everything it did, in time proportional to what it
  // touched.
  void BeginChange();
  void RollBackChange();

 private:
  Item& LiveItem(const std::string& id);
  void CheckFolder(const std::string& id) const;
  void CheckNameFree(const std::string& folderId, const std::string& name,
                     const std::string& exceptId) const;
  void Link(const Item& item);
  void Unlink(const Item& item);
  std::uint64_t Advance();
  void Touched(const Item& item, const std::string& previousParentId, bool subtree);
  void Relocate(Item& item, const std::string& parentId, const std::string& name, std::int64_t now);

  std::string id_;
  std::string ownerEmail_;
  std::uint64_t revision_ = 1;
  std::uint64_t oldestRevision_ = 1;
  std::uint64_t usage_ = 0;
  std::map<std::string, Item> items_;
  // folder id -> clash key -> item id, live items only.
  std::map<std::string, std::map<std::string, std::string>> children_;
  std::map<std::string, std::size_t> folderCounts_;  // folder id -> live folders in it
  std::map<std::string, Mount> mounts_;              // by folder id
  std::map<std::string, ForeignChange> foreign_;     // by item id
  std::vector<Touch> touched_;
  ChangeTracker<Item> itemChanges_;
  ChangeTracker<Mount> mountChanges_;
  ChangeTracker<ForeignChange> foreignChanges_;
  std::uint64_t revisionBefore_ = 1;  // as the running change found them
  std::uint64_t oldestBefore_ = 1;
};

}  // namespace ZEVRef
