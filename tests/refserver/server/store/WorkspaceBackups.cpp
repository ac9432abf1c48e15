/*
 * Keeps one snapshot of a workspace for each account address and puts it back on request. Take
 * copies the tree, its revisions and the bytes of its live files out of the server state; Restore
 * writes those bytes as new blobs and returns the tree to the copy. The mutex guards only the map
 * of snapshots and is not held while the server state is being read or changed.
 */
#include "store/WorkspaceBackups.h"

#include <algorithm>
#include <cctype>

#include "core/ApiError.h"
#include "core/ErrorCodes.h"
#include "core/RandomText.h"

namespace ZEVRef {

namespace {

// Lower-cases the address so that "Ann@x" and "ann@x" share one backup. The lambda takes unsigned
// char because tolower is undefined for negative char values.
std::string AddressKey(const std::string& email) {
  std::string key = email;
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

// The result refers into the model, so use it only inside the Read or Mutate callback that
// supplied the model.
const std::string& WorkspaceIdOf(const ServerModel& model, const std::string& email) {
  const UserAccount* account = model.users.Find(email);
  if (account == nullptr) {
    throw ApiError(404, ErrorCodes::kNotFound, "no such account: " + email);
  }
  return account->workspaceId;
}

std::string ReadAll(const BlobStore& blobs, const std::string& blobId) {
  const auto reader = blobs.Open(blobId);
  std::string bytes(reader->Size(), '\0');
  std::size_t done = 0;
  // A read may return less than asked: for 10 bytes, reads of 6 and 4 move done to 6 and then 10.
  // A read of 0 ends the loop, and the string is cut to what arrived.
  while (done < bytes.size()) {
    const std::size_t got = reader->Read(done, &bytes[done], bytes.size() - done);
    if (got == 0) {
      break;
    }
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

void WorkspaceBackups::Take(ServerState& state, const std::string& email) {
  Backup backup = state.Read([&](const ServerModel& model, const BlobStore& blobs) {
    const Workspace& workspace = model.workspaces.at(WorkspaceIdOf(model, email));
    Backup taken;
    taken.revision = workspace.Revision();
    taken.oldestRevision = workspace.OldestRevision();
    taken.items = workspace.Items();
    for (const auto& entry : taken.items) {
      const Item& item = entry.second;
      // Tombstones stay in the copied tree but carry no contents; Restore tests the same
      // condition.
      if (!item.deleted && !item.blobId.empty()) {
        taken.contents[item.blobId] = ReadAll(blobs, item.blobId);
      }
    }
    return taken;
  });
  std::lock_guard<std::mutex> lock(mutex_);
  // A later backup of the same address replaces the earlier one.
  backups_[AddressKey(email)] = std::move(backup);
}

void WorkspaceBackups::Restore(ServerState& state, const std::string& email) {
  Backup backup;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = backups_.find(AddressKey(email));
    if (it == backups_.end()) {
      throw ApiError(404, ErrorCodes::kNotFound, "no backup of " + email);
    }
    // Works on a copy, because the blob ids in its items are rewritten below while the stored
    // backup must keep the ids that key its contents.
    backup = it->second;
  }
  state.Mutate([&](ServerModel& model, BlobStore& blobs) {
    Workspace& workspace = model.workspaces.at(WorkspaceIdOf(model, email));
    // The live tree may have let go of the backup's contents meanwhile: each comes back as a
    // content of its own, so the backup can be restored again.
    std::map<std::string, std::string> restored;
    for (const auto& entry : backup.contents) {
      const std::string part = RandomAlphanumeric(24);
      const std::string blobId = RandomAlphanumeric(24);
      blobs.Append(part, entry.second.data(), entry.second.size());
      blobs.Commit(part, blobId);
      restored[entry.first] = blobId;
    }
    for (auto& entry : backup.items) {
      Item& item = entry.second;
      if (!item.deleted && !item.blobId.empty()) {
        // The lookup cannot miss, since Take stored contents under the blob id of each item that
        // passes this test.
        item.blobId = restored.at(item.blobId);
      }
    }
    for (const std::string& blob :
         workspace.ReturnTo(backup.items, backup.revision, backup.oldestRevision)) {
      blobs.Remove(blob);
    }
  });
}

}  // namespace ZEVRef
