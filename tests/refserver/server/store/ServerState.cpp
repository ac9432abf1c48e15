/*
 * Runs each change as begin, then commit or roll back, over the model, the contents and the
 * database together. The trackers in the model name what a change touched; Save writes from them
 * and a rollback restores from them. Load brings the contents in line with the database at
 * startup, and must run before changes are made.
 */
#include "store/ServerState.h"

#include <set>

#include "core/Log.h"

namespace ZEVRef {

ServerState::ServerState(std::unique_ptr<BlobStore> blobs, std::unique_ptr<StateDatabase> database)
    : blobs_(std::move(blobs)), database_(std::move(database)) {}

void ServerState::Load() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (database_ == nullptr || !database_->Load(model_)) {
    return;
  }
  // Contents that a live item names. A deleted item does not count, so its blob is dropped below.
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
    // With 100 bytes declared, a part of 120 on disk is cut to 100, and one of 40 stays and is
    // counted as 40.
    blobs_->Truncate(batch->id, batch->declaredSize);
    batch->received = blobs_->PartSize(batch->id);
  }
  StateDatabase::MarkSaved(model_);  // the byte counts are not recorded
  LogLine("restored " + std::to_string(model_.users.All().size()) + " account(s) from " +
          database_->Path());
}

void ServerState::BeginLocked() {
  model_.users.Changes().Begin();
  model_.uploads.Changes().Begin();
  for (auto& entry : model_.workspaces) {
    entry.second.BeginChange();
  }
}

void ServerState::CommitLocked(BlobJournal& journal) {
  // Before Save, so that the changes it makes in other workspaces are written in the same
  // transaction.
  Sharing::PassOnChanges(model_);
  if (database_ != nullptr) {
    database_->Save(model_);
  }
  StateDatabase::MarkSaved(model_);
  // Last, because a removal cannot be undone: until Save has succeeded the old rows may still be
  // needed, and they name these blobs.
  journal.Apply();
}

void ServerState::RollBackLocked(BlobJournal& journal) noexcept {
  journal.Undo();
  if (database_ == nullptr) {
    // In memory a change cannot fail late: what the function changed is kept and passed on.
    Sharing::PassOnChanges(model_);
    StateDatabase::MarkSaved(model_);
    return;
  }
  model_.users.RollBackChange();
  model_.uploads.RollBackChange();
  for (auto it = model_.workspaces.begin(); it != model_.workspaces.end();) {
    if (database_->Holds(it->first)) {
      it->second.RollBackChange();
      ++it;
    } else {
      // It has no earlier state to go back to; erase returns the next entry, so the loop does not
      // advance here.
      it = model_.workspaces.erase(it);  // made by the refused change
    }
  }
  model_.nextWorkspaceNumber = database_->SavedNextWorkspace();
}

}  // namespace ZEVRef
