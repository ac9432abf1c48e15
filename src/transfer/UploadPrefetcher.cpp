#include "transfer/UploadPrefetcher.h"

#include <atomic>

#include <boost/asio/post.hpp>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/TempFileAutoDelete.h"
#include "localmodel/listing/LocalFileVersion.h"
#include "localmodel/streams/IProgressListener.h"
#include "localmodel/streams/LinuxLocalFileInputStream.h"

namespace ZEV {

using ZEV::operator<<;

struct UploadPrefetcher::Entry {
  Entry(const FileInformation& offered, const std::wstring& folderID, const std::wstring& path)
      : file(offered), serverFolderID(folderID), localPath(path) {}

  const FileInformation file;
  const std::wstring serverFolderID;
  const std::wstring localPath;
  std::atomic<bool> stop{false};
  // Guarded by the prefetcher's mutex_.
  bool ended = false;
  bool givenUp = false;
  std::unique_ptr<Sent> sent;
};

namespace {

// Ends a send that was given up at its next block of bytes.
class StopSendOnRequest : public IProgressListener {
 public:
  explicit StopSendOnRequest(const std::atomic<bool>& stop) : stop_(stop) {}
  void OnProgress(std::uint64_t) override {
    if (stop_) {
      throw OperationAbortedException();
    }
  }

 private:
  const std::atomic<bool>& stop_;
};

// The version on the disk is the one offered: same size and modification time to the
// nanosecond, the local content version.
bool StillOffered(const FileInformation& file, const std::wstring& path) {
  return LocalContentVersion(ReadLocalFileStatistics(path)) == file.GetContentVersion();
}

bool SameVersion(const FileInformation& a, const FileInformation& b) {
  return a.GetFileID() == b.GetFileID() && a.GetContentVersion() == b.GetContentVersion() &&
         a.GetFileSize() == b.GetFileSize() && a.GetFileName() == b.GetFileName() &&
         a.GetLastModified() == b.GetLastModified();
}

}  // namespace

UploadPrefetcher::UploadPrefetcher(boost::shared_ptr<IWorkspaceTransferAPI> api,
                                   std::size_t window)
    : api_(std::move(api)), window_(window) {}

UploadPrefetcher::~UploadPrefetcher() {
  try {
    DiscardAll();
  } catch (...) {
  }
}

bool UploadPrefetcher::Offer(const FileInformation& localFile, const std::wstring& serverFolderID,
                             const std::wstring& localPath) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const EntryPtr& entry : entries_) {
    if (entry->file.GetFileID() == localFile.GetFileID()) {
      return true;
    }
  }
  if (entries_.size() >= window_) {
    return false;
  }
  if (!pool_) {
    pool_ = std::make_unique<boost::asio::thread_pool>(window_);
  }
  const EntryPtr entry = std::make_shared<Entry>(localFile, serverFolderID, localPath);
  entries_.push_back(entry);
  ++running_;
  boost::asio::post(*pool_, [this, entry] { Send(entry); });
  return true;
}

void UploadPrefetcher::Send(const EntryPtr& entry) {
  std::unique_ptr<Sent> sent;
  try {
    const FileInformation& file = entry->file;
    if (!entry->stop && StillOffered(file, entry->localPath)) {
      const std::wstring copy = ZEVFS::GetTempFilespec(ZEVFS::GetPrivateTempFolder());
      TempFileAutoDelete removeCopy(copy);
      ZEVFS::CopyFilespec(entry->localPath, copy, true, false);
      // An edit during the copy could have mixed two versions in it.
      if (StillOffered(file, entry->localPath) && ZEVFS::GetFileSize(copy) == file.GetFileSize()) {
        const boost::shared_ptr<IWorkspaceTransferAPI::FTFUploadParams> params =
            api_->StartFTFUpload(entry->serverFolderID, file.GetFileName(), file.GetFileSize());
        LinuxLocalFileInputStream stream(copy);
        StopSendOnRequest progress(entry->stop);
        const boost::shared_ptr<IWorkspaceTransferAPI::FTFUploadResult> result = api_->FTFUploadData(
            *params, file.GetFileName(), &stream, file.GetFileSize(), &progress, false);
        stream.Close();
        sent = std::make_unique<Sent>();
        sent->params = *params;
        sent->result = *result;
      } else {
        ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                     L"Not sending ahead a file changed while copied" << &entry->file);
      }
    }
  } catch (const std::exception& e) {
    // The walk's own upload of the file retries, resumes and counts failures as ever.
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                 L"Sending ahead failed, left to the upload: " << e << &entry->file);
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                 L"Sending ahead failed, left to the upload" << &entry->file);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  entry->ended = true;
  if (!entry->givenUp) {
    entry->sent = std::move(sent);
  }
  --running_;
  ended_.notify_all();
}

void UploadPrefetcher::GiveUpLocked(const EntryPtr& entry) {
  entry->givenUp = true;
  entry->stop = true;
  entry->sent.reset();
}

std::unique_ptr<UploadPrefetcher::Sent> UploadPrefetcher::Take(const FileInformation& localFile,
                                                               const std::wstring& serverFolderID) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto found = entries_.begin();
  while (found != entries_.end() && (*found)->file.GetFileID() != localFile.GetFileID()) {
    ++found;
  }
  if (found == entries_.end()) {
    return nullptr;
  }
  for (auto passed = entries_.begin(); passed != found; ++passed) {
    GiveUpLocked(*passed);
  }
  const EntryPtr entry = *found;
  entries_.erase(entries_.begin(), found + 1);
  if (!SameVersion(entry->file, localFile) || entry->serverFolderID != serverFolderID) {
    GiveUpLocked(entry);
    return nullptr;
  }
  ended_.wait(lock, [&] { return entry->ended; });
  return std::move(entry->sent);
}

void UploadPrefetcher::DiscardAll() {
  std::unique_ptr<boost::asio::thread_pool> pool;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    for (const EntryPtr& entry : entries_) {
      GiveUpLocked(entry);
    }
    entries_.clear();
    ended_.wait(lock, [&] { return running_ == 0; });
    pool = std::move(pool_);
  }
  if (pool) {
    pool->join();
  }
}

}  // namespace ZEV
