#pragma once

#include <string>
#include <utility>
#include <vector>

#include "store/BlobStore.h"

namespace ZEVRef {

// The contents as one change sees them: removals wait until the change is kept (Apply), and
// commits of upload parts can be undone when it is not (Undo), so a change that fails to reach
// the data folder leaves the contents as they were. Used under the server state's lock.
class BlobJournal : public BlobStore {
 public:
  explicit BlobJournal(BlobStore& store) : store_(store) {}

  // Carries out the removals; the change is kept.
  void Apply();
  // Puts committed parts back; the change is dropped. Never throws.
  void Undo() noexcept;

  std::shared_ptr<const BlobReader> Open(const std::string& blobId) const override {
    return store_.Open(blobId);
  }
  void Remove(const std::string& blobId) override { removedBlobs_.push_back(blobId); }
  std::vector<std::string> BlobIds() const override { return store_.BlobIds(); }
  void Append(const std::string& batchId, const char* data, std::size_t length) override {
    store_.Append(batchId, data, length);
  }
  void Truncate(const std::string& batchId, std::uint64_t size) override {
    store_.Truncate(batchId, size);
  }
  std::uint64_t PartSize(const std::string& batchId) const override {
    return store_.PartSize(batchId);
  }
  std::string PartMd5(const std::string& batchId) const override { return store_.PartMd5(batchId); }
  void Commit(const std::string& batchId, const std::string& blobId) override;
  void Uncommit(const std::string& blobId, const std::string& batchId) override {
    store_.Uncommit(blobId, batchId);
  }
  void Discard(const std::string& batchId) override { discardedParts_.push_back(batchId); }
  std::vector<std::string> PartIds() const override { return store_.PartIds(); }

 private:
  BlobStore& store_;
  std::vector<std::string> removedBlobs_;
  std::vector<std::string> discardedParts_;
  std::vector<std::pair<std::string, std::string>> commits_;  // batch id, blob id
};

}  // namespace ZEVRef
