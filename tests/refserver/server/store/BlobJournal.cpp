/*
 * Stages what one change does to a store's contents: commits go through at once and are noted,
 * removals and discards wait, and the change ends with either Apply or Undo, both of which empty
 * the lists.
 */
#include "store/BlobJournal.h"

#include "core/Log.h"

namespace ZEVRef {

void BlobJournal::Commit(const std::string& batchId, const std::string& blobId) {
  store_.Commit(batchId, blobId);
  // Noted after the store's Commit has returned, so one that threw is not undone.
  commits_.emplace_back(batchId, blobId);
}

void BlobJournal::Apply() {
  for (const std::string& blob : removedBlobs_) {
    store_.Remove(blob);
  }
  for (const std::string& part : discardedParts_) {
    store_.Discard(part);
  }
  removedBlobs_.clear();
  discardedParts_.clear();
  commits_.clear();
}

void BlobJournal::Undo() noexcept {
  // Newest first, so each step meets the files as its commit left them; one failure does not stop
  // the rest.
  for (auto it = commits_.rbegin(); it != commits_.rend(); ++it) {
    try {
      store_.Uncommit(it->second, it->first);
    } catch (const std::exception& e) {
      LogLine(std::string("cannot put an upload part back: ") + e.what());
    }
  }
  removedBlobs_.clear();
  discardedParts_.clear();
  commits_.clear();
}

}  // namespace ZEVRef
