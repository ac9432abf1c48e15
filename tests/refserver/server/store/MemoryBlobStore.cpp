/*
 * Keeps finished contents and growing parts in two maps, with the same part and blob steps as a
 * store on disk. Append grows a plain string, Commit moves it into a shared constant string, and
 * Open hands that string to a reader without copying it. Everything is gone when the store is
 * destroyed, except bytes that a reader still holds.
 */
#include "store/MemoryBlobStore.h"

#include <algorithm>
#include <cstring>

#include "core/Md5.h"

namespace ZEVRef {
namespace {

// Shares ownership of the bytes, so they stay valid after the blob is removed or replaced in the
// map.
class StringReader : public BlobReader {
 public:
  explicit StringReader(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() const override { return bytes_->size(); }
  std::size_t Read(std::uint64_t offset, char* buffer, std::size_t length) const override {
    if (offset >= bytes_->size()) {
      return 0;
    }
    // The offset is below the size here, so the subtraction cannot wrap: 10 bytes, offset 8 and
    // length 5 give 2.
    const std::size_t count = std::min<std::uint64_t>(length, bytes_->size() - offset);
    std::memcpy(buffer, bytes_->data() + offset, count);
    return count;
  }

 private:
  std::shared_ptr<const std::string> bytes_;
};

}  // namespace

std::shared_ptr<const BlobReader> MemoryBlobStore::Open(const std::string& blobId) const {
  const auto it = blobs_.find(blobId);
  return it == blobs_.end() ? nullptr : std::make_shared<StringReader>(it->second);
}

void MemoryBlobStore::Remove(const std::string& blobId) { blobs_.erase(blobId); }

std::vector<std::string> MemoryBlobStore::BlobIds() const {
  std::vector<std::string> ids;
  for (const auto& entry : blobs_) {
    ids.push_back(entry.first);
  }
  return ids;
}

void MemoryBlobStore::Append(const std::string& batchId, const char* data, std::size_t length) {
  parts_[batchId].append(data, length);
}

void MemoryBlobStore::Truncate(const std::string& batchId, std::uint64_t size) {
  auto it = parts_.find(batchId);
  // Without the size check, resize would lengthen a shorter part with zeros.
  if (it != parts_.end() && it->second.size() > size) {
    it->second.resize(size);
  }
}

std::uint64_t MemoryBlobStore::PartSize(const std::string& batchId) const {
  const auto it = parts_.find(batchId);
  return it == parts_.end() ? 0 : it->second.size();
}

std::string MemoryBlobStore::PartMd5(const std::string& batchId) const {
  const auto it = parts_.find(batchId);
  return Md5Hex(it == parts_.end() ? std::string() : it->second);
}

void MemoryBlobStore::Commit(const std::string& batchId, const std::string& blobId) {
  auto it = parts_.find(batchId);
  std::string bytes;
  // A batch without a part becomes an empty blob.
  if (it != parts_.end()) {
    bytes = std::move(it->second);
    parts_.erase(it);
  }
  // Puts a new string in the entry instead of changing the old one, which readers may still hold.
  blobs_[blobId] = std::make_shared<const std::string>(std::move(bytes));
}

void MemoryBlobStore::Uncommit(const std::string& blobId, const std::string& batchId) {
  auto it = blobs_.find(blobId);
  if (it != blobs_.end()) {
    // Copied, not moved: the string is constant and a reader may share it.
    parts_[batchId] = *it->second;
    blobs_.erase(it);
  }
}

void MemoryBlobStore::Discard(const std::string& batchId) { parts_.erase(batchId); }

std::vector<std::string> MemoryBlobStore::PartIds() const {
  std::vector<std::string> ids;
  for (const auto& entry : parts_) {
    ids.push_back(entry.first);
  }
  return ids;
}

}  // namespace ZEVRef
