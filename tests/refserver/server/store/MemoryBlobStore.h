/*
 * Declares a store that keeps blobs and upload parts in two maps, with no files behind them and no
 * lock of its own.
 */
#pragma once

#include <map>

#include "store/BlobStore.h"

namespace ZEVRef {

// Contents held in memory; the server's store when it runs without a data folder.
class MemoryBlobStore : public BlobStore {
 public:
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
  // Finished contents by blob id. The strings are constant and shared with open readers, so an
  // entry is replaced or erased, never edited in place.
  std::map<std::string, std::shared_ptr<const std::string>> blobs_;
  // Growing uploads by batch id; Commit moves an entry from here to blobs_.
  std::map<std::string, std::string> parts_;
};

}  // namespace ZEVRef
