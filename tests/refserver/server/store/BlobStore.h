#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZEVRef {

// Read access to one stored content. Content never changes once stored, so a reader may be used
// outside the server state's lock while the file it belongs to changes.
class BlobReader {
 public:
  virtual ~BlobReader() = default;
  virtual std::uint64_t Size() const = 0;
  // Reads up to `length` bytes at `offset`; returns the count read (0 at the end).
  virtual std::size_t Read(std::uint64_t offset, char* buffer, std::size_t length) const = 0;
};

// File contents: finished contents ("blobs") by id, and the growing parts of uploads by batch id.
// Not thread-safe: the server state's lock guards every call; readers are independent.
class BlobStore {
 public:
  virtual ~BlobStore() = default;

  virtual std::shared_ptr<const BlobReader> Open(const std::string& blobId) const = 0;
  virtual void Remove(const std::string& blobId) = 0;
  virtual std::vector<std::string> BlobIds() const = 0;

  // Upload parts. A missing part reads as empty.
  virtual void Append(const std::string& batchId, const char* data, std::size_t length) = 0;
  virtual void Truncate(const std::string& batchId, std::uint64_t size) = 0;
  virtual std::uint64_t PartSize(const std::string& batchId) const = 0;
  virtual std::string PartMd5(const std::string& batchId) const = 0;
  // The part becomes the blob `blobId`.
  virtual void Commit(const std::string& batchId, const std::string& blobId) = 0;
  // Undoes Commit: the blob becomes the part again.
  virtual void Uncommit(const std::string& blobId, const std::string& batchId) = 0;
  virtual void Discard(const std::string& batchId) = 0;
  virtual std::vector<std::string> PartIds() const = 0;
};

}  // namespace ZEVRef
