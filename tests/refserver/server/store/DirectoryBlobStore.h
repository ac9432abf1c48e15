#pragma once

#include <string>

#include "store/BlobStore.h"

namespace ZEVRef {

// Contents kept as files of a data folder: "blobs/<id>" for finished contents and
// "uploads/<batch id>.part" for uploads in progress, so both survive a restart.
class DirectoryBlobStore : public BlobStore {
 public:
  // Creates the two folders when missing; throws std::runtime_error when it cannot.
  explicit DirectoryBlobStore(const std::string& dataDir);

  std::shared_ptr<const BlobReader> Open(const std::string& blobId) const override;
  void Remove(const std::string& blobId) override;
  std::vector<std::string> BlobIds() const override;

  void Append(const std::string& batchId, const char* data, std::size_t length) override;
  void Truncate(const std::string& batchId, std::uint64_t size) override;
  std::uint64_t PartSize(const std::string& batchId) const override;
  std::string PartMd5(const std::string& batchId) const override;
  void Commit(const std::string& batchId, const std::string& blobId) override;
  void Uncommit(const std::string& blobId, const std::string& batchId) override;
  void Discard(const std::string& batchId) override;
  std::vector<std::string> PartIds() const override;

 private:
  std::string BlobPath(const std::string& blobId) const;
  std::string PartPath(const std::string& batchId) const;

  std::string blobDir_;
  std::string partDir_;
};

}  // namespace ZEVRef
