#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "model/Item.h"
#include "store/ServerState.h"

namespace ZEVRef {

// Backups of workspaces, one per account, so that a test can make the server go back in time as
// a service restored from an older backup does: the tree, the contents and the revision counter
// return to what they were, and everything made since is gone without a tombstone. Kept in
// memory only. Shares stay as they are.
// Thread contract: any thread; mutex_ guards backups_, and is never held while the server state's
// lock is taken by another path.
class WorkspaceBackups {
 public:
  // Takes the account's backup, replacing an earlier one. Throws ApiError 404 for an unknown
  // account.
  void Take(ServerState& state, const std::string& email);
  // Puts the account's workspace back as its backup holds it (the backup stays, for another
  // restore). Throws ApiError 404 for an unknown account or when no backup was taken.
  void Restore(ServerState& state, const std::string& email);

 private:
  struct Backup {
    std::uint64_t revision = 0;
    std::uint64_t oldestRevision = 0;
    std::map<std::string, Item> items;
    std::map<std::string, std::string> contents;  // blob id -> bytes
  };

  std::mutex mutex_;
  std::map<std::string, Backup> backups_;  // by lower-case address
};

}  // namespace ZEVRef
