#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/Item.h"

namespace ZEVRef {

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
  // Marks a folder changed after its sharing settings changed.
  Item& TouchFolder(const std::string& id, std::int64_t now);
  // Forgets the oldest tombstones beyond `keep`, moving the oldest usable revision forward.
  void ForgetDeletions(std::uint64_t keep);

  // For the state file.
  const std::map<std::string, Item>& Items() const { return items_; }
  void Restore(std::uint64_t revision, std::uint64_t oldestRevision, std::vector<Item> items);

 private:
  Item& LiveItem(const std::string& id);
  void CheckFolder(const std::string& id) const;
  void CheckNameFree(const std::string& folderId, const std::string& name,
                     const std::string& exceptId) const;
  void Link(const Item& item);
  void Unlink(const Item& item);
  std::uint64_t Advance();
  void Relocate(Item& item, const std::string& parentId, const std::string& name, std::int64_t now);

  std::string id_;
  std::string ownerEmail_;
  std::uint64_t revision_ = 1;
  std::uint64_t oldestRevision_ = 1;
  std::uint64_t usage_ = 0;
  std::map<std::string, Item> items_;
  // folder id -> clash key -> item id, live items only.
  std::map<std::string, std::map<std::string, std::string>> children_;
};

}  // namespace ZEVRef
