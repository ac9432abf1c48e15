#include "store/ServerState.h"

#include <set>

#include "core/Log.h"

namespace ZEVRef {

ServerState::ServerState(std::unique_ptr<BlobStore> blobs, std::unique_ptr<StateFile> file)
    : blobs_(std::move(blobs)), file_(std::move(file)) {}

void ServerState::Load() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_ == nullptr || !file_->Load(model_)) {
    return;
  }
  std::set<std::string> used;
  for (const auto& workspace : model_.workspaces) {
    for (const auto& item : workspace.second.Items()) {
      if (!item.second.deleted && !item.second.blobId.empty()) {
        used.insert(item.second.blobId);
      }
    }
  }
  for (const std::string& blob : blobs_->BlobIds()) {
    if (used.count(blob) == 0) {
      blobs_->Remove(blob);
    }
  }
  for (const std::string& part : blobs_->PartIds()) {
    if (model_.uploads.Find(part) == nullptr) {
      blobs_->Discard(part);
    }
  }
  // Part files are not recorded byte by byte: what is on disk is what arrived.
  for (const auto& entry : model_.uploads.All()) {
    UploadBatch* batch = model_.uploads.Find(entry.first);
    blobs_->Truncate(batch->id, batch->declaredSize);
    batch->received = blobs_->PartSize(batch->id);
  }
  LogLine("restored " + std::to_string(model_.users.All().size()) + " account(s) from " +
          file_->Path());
}

void ServerState::CommitLocked(BlobJournal& journal) {
  Sharing::PassOnChanges(model_);
  if (file_ != nullptr) {
    file_->Save(model_);
  }
  journal.Apply();
}

void ServerState::RollBackLocked(BlobJournal& journal,
                                 std::optional<ServerModel>& before) noexcept {
  journal.Undo();
  if (before) {
    model_ = std::move(*before);
  } else {
    // In memory there is nothing to go back to: what the function changed is passed on.
    Sharing::PassOnChanges(model_);
  }
}

}  // namespace ZEVRef
