/*
 * Keeps each content as one file and moves it between two folders by renaming. An upload grows
 * through Append in the part folder, Commit flushes it and renames it into the blob folder, and
 * Uncommit renames it back. Every path is built by BlobPath or PartPath, which check the id first.
 * Nothing is cached: sizes, digests and id lists are read from the folders on each call, so the
 * files themselves are the only state.
 */
#include "store/DirectoryBlobStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/Log.h"
#include "core/Md5.h"
#include "core/SyncFolder.h"

namespace ZEVRef {
namespace fs = std::filesystem;
namespace {

bool IsId(const std::string& text);

void CheckId(const std::string& id) {
  // Ids are made by the server itself; refusing anything else keeps every path inside the folder.
  if (!IsId(id)) {
    throw std::runtime_error("not a content id: " + id);
  }
}

// Reads errno, so it must be called before any other system call can overwrite the reason of the
// failure.
std::runtime_error IoError(const std::string& what, const std::string& path) {
  return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Owns the open descriptor and closes it at the end. On POSIX an open file stays readable after
// its name is removed or renamed, so a reader outlives Remove and Uncommit of its blob.
class FileReader : public BlobReader {
 public:
  FileReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~FileReader() override { ::close(fd_); }
  std::uint64_t Size() const override { return size_; }
  std::size_t Read(std::uint64_t offset, char* buffer, std::size_t length) const override {
    for (;;) {
      // pread takes its own offset and moves no shared file position, so several callers can read
      // through one reader.
      const ssize_t count = ::pread(fd_, buffer, length, static_cast<off_t>(offset));
      if (count >= 0) {
        return static_cast<std::size_t>(count);
      }
      if (errno != EINTR) {
        return 0;
      }
    }
  }

 private:
  int fd_;
  std::uint64_t size_;
};

// The dot and the slash are not in the set, so neither "../x" nor "a/b" can pass as an id.
bool IsId(const std::string& text) {
  return !text.empty() && text.size() <= 64 &&
         text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") ==
             std::string::npos;
}

// The ids of the files "<id><suffix>" of a folder. Anything else there (a file someone put there,
// a folder, a temporary file of an editor) is left alone with a warning: it is no reason to refuse
// the whole data folder.
std::vector<std::string> ListIds(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> ids;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    // The name must be longer than the suffix: with ".part", "ab12.part" gives the id "ab12" while
    // ".part" alone gives none. With the empty suffix of the blob folder the whole name is the id.
    const bool suffixed = name.size() > suffix.size() &&
                          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    const std::string id = suffixed ? name.substr(0, name.size() - suffix.size()) : std::string();
    std::error_code error;
    if (IsId(id) && entry.is_regular_file(error)) {
      ids.push_back(id);
    } else {
      LogLine("warning: ignoring " + entry.path().string() + ", which the server did not make");
    }
  }
  return ids;
}

}  // namespace

DirectoryBlobStore::DirectoryBlobStore(const std::string& dataDir)
    : blobDir_(dataDir + "/blobs"), partDir_(dataDir + "/uploads") {
  fs::create_directories(blobDir_);
  fs::create_directories(partDir_);
}

std::string DirectoryBlobStore::BlobPath(const std::string& blobId) const {
  CheckId(blobId);
  return blobDir_ + "/" + blobId;
}

std::string DirectoryBlobStore::PartPath(const std::string& batchId) const {
  CheckId(batchId);
  return partDir_ + "/" + batchId + ".part";
}

// Returns null when the file cannot be opened or its size cannot be read; an id of the wrong form
// throws instead.
std::shared_ptr<const BlobReader> DirectoryBlobStore::Open(const std::string& blobId) const {
  const std::string path = BlobPath(blobId);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_shared<FileReader>(fd, static_cast<std::uint64_t>(info.st_size));
}

void DirectoryBlobStore::Remove(const std::string& blobId) {
  std::error_code ignored;
  // A blob that is already gone is no error, so a removal may be repeated.
  fs::remove(BlobPath(blobId), ignored);
}

std::vector<std::string> DirectoryBlobStore::BlobIds() const { return ListIds(blobDir_, ""); }

void DirectoryBlobStore::Append(const std::string& batchId, const char* data, std::size_t length) {
  const std::string path = PartPath(batchId);
  // The first append creates the part, and O_APPEND puts every write at its end.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw IoError("cannot open", path);
  }
  struct stat info {};
  // The length to go back to if a write fails; -1 means it is unknown, and then nothing is cut.
  const off_t before = ::fstat(fd, &info) == 0 ? info.st_size : -1;
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      // Built before ftruncate and close, which may change errno.
      const std::runtime_error error = IoError("cannot write", path);
      // Bytes of a failed append are not counted, so they must not stay: the part keeps exactly
      // the bytes that the batch reports, and a resumed upload continues from there.
      if (before < 0 || ::ftruncate(fd, before) != 0) {
        LogLine("cannot cut " + path + " back after a failed write");
      }
      ::close(fd);
      throw error;
    }
    // A write may take fewer bytes than asked; the loop goes on with the rest.
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  ::close(fd);
}

void DirectoryBlobStore::Truncate(const std::string& batchId, std::uint64_t size) {
  // Only ever shortens. A part of 40 bytes with size 100 is left alone, because truncate would
  // fill it up with zeros; a missing part counts as 0 and is never touched.
  if (PartSize(batchId) > size &&
      ::truncate(PartPath(batchId).c_str(), static_cast<off_t>(size)) != 0) {
    throw IoError("cannot truncate", PartPath(batchId));
  }
}

std::uint64_t DirectoryBlobStore::PartSize(const std::string& batchId) const {
  std::error_code error;
  const auto size = fs::file_size(PartPath(batchId), error);
  return error ? 0 : size;
}

std::string DirectoryBlobStore::PartMd5(const std::string& batchId) const {
  Md5 md5;
  const std::string path = PartPath(batchId);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A part that cannot be opened gives the digest of no bytes, in line with its size of 0.
  if (fd >= 0) {
    char buffer[65536];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR)) {
      if (count > 0) {
        md5.Update(buffer, static_cast<std::size_t>(count));
      }
    }
    ::close(fd);
  }
  return md5.HexDigest();
}

void DirectoryBlobStore::Commit(const std::string& batchId, const std::string& blobId) {
  const std::string part = PartPath(batchId);
  // O_CREAT lets an upload that never received a byte become an empty blob; without it there would
  // be no file to rename. Bytes already there are kept, as O_TRUNC is not given.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw IoError("cannot open", part);
  }
  // The database that will name this blob is written after this; the bytes and the name must be
  // on disk first.
  ::fsync(fd);
  ::close(fd);
  fs::rename(part, BlobPath(blobId));
  SyncFolder(blobDir_);
}

void DirectoryBlobStore::Uncommit(const std::string& blobId, const std::string& batchId) {
  fs::rename(BlobPath(blobId), PartPath(batchId));
}

void DirectoryBlobStore::Discard(const std::string& batchId) {
  std::error_code ignored;
  fs::remove(PartPath(batchId), ignored);
}

std::vector<std::string> DirectoryBlobStore::PartIds() const { return ListIds(partDir_, ".part"); }

}  // namespace ZEVRef
