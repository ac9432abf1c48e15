/*
 * Downloads files ahead on a thread pool, so that the thread walking the folders can pick them up
 * as finished temporary files. Offer queues an entry and posts Fetch, which downloads without the
 * mutex and records the outcome under it; Take, DiscardThrough and DiscardAll remove entries from
 * the queue. A removed entry lives on through the pointer its fetch holds, and running_ counts it
 * until that fetch ends. A temporary file belongs to its fetch while that runs, then to the entry,
 * then to the taker. EndThreads discards before it joins, so that the join does not sit through
 * whole downloads.
 */
#include "transfer/DownloadPrefetcher.h"

#include <algorithm>
#include <atomic>

#include <boost/asio/post.hpp>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/IMD5HashGenerator.h"
#include "foundation/Log.h"
#include "foundation/TempFileAutoDelete.h"
#include "foundation/ThreadWaitNotice.h"
#include "localmodel/streams/DownloadTempFile.h"
#include "localmodel/streams/LocalFileOutputStream.h"
#include "transfer/StopOnRequest.h"

namespace ZEV {

using ZEV::operator<<;

struct DownloadPrefetcher::Entry {
  Entry(const FileInformation& offered, std::size_t walkGroup) : file(offered), group(walkGroup) {}

  const FileInformation file;
  const std::size_t group;
  // Atomic because Fetch reads it without mutex_, while GiveUpLocked sets it from the walk's
  // thread.
  std::atomic<bool> stop{false};
  // Guarded by the prefetcher's mutex_.
  bool ended = false;
  bool fetched = false;
  // A fetch that ends after this was set deletes its own file, even when all the bytes arrived.
  bool givenUp = false;
  std::wstring tempPath;
  std::wstring md5;
};

namespace {

// Passes the bytes on and hashes them on the way, so that the walk's commit of a fetched file
// need not read it again to check its MD5.
class HashingOutput : public IOutputStream {
 public:
  explicit HashingOutput(IOutputStream& output)
      : output_(output), md5_(IMD5HashGenerator::CreateMD5HashGenerator()) {}

  size_t Write(const void* data, size_t length) override {
    // Only the bytes the output accepted are hashed, so that a remainder offered again after a
    // short write does not enter the MD5 twice.
    const size_t written = output_.Write(data, length);
    md5_->HashData(static_cast<unsigned char*>(const_cast<void*>(data)),
                   static_cast<unsigned long>(written));
    return written;
  }
  void Close() override { output_.Close(); }
  void Abort() override { output_.Abort(); }
  std::wstring Hex() const { return md5_->GetHexEncodedHash(); }

 private:
  IOutputStream& output_;
  const boost::shared_ptr<IMD5HashGenerator> md5_;
};

bool SameRevision(const FileInformation& a, const FileInformation& b) {
  return a.GetFileID() == b.GetFileID() && a.GetContentVersion() == b.GetContentVersion() &&
         a.GetFileSize() == b.GetFileSize();
}

}  // namespace

DownloadPrefetcher::DownloadPrefetcher(boost::shared_ptr<IWorkspaceTransferAPI> api,
                                       std::size_t window)
    : api_(std::move(api)), window_(window) {}

DownloadPrefetcher::~DownloadPrefetcher() {
  try {
    EndThreads();
  } catch (...) {
  }
}

bool DownloadPrefetcher::Offer(const FileInformation& serverFile, std::size_t group) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The match is by file ID alone: a second revision of a queued file also returns true and starts
  // nothing. Take notices the difference through SameRevision.
  for (const EntryPtr& entry : entries_) {
    if (entry->file.GetFileID() == serverFile.GetFileID()) {
      return true;
    }
  }
  // With a window of 0 this returns before a pool of zero threads could be made.
  if (entries_.size() >= window_) {
    return false;
  }
  if (!pool_) {
    pool_ = std::make_unique<boost::asio::thread_pool>(window_);
  }
  const EntryPtr entry = std::make_shared<Entry>(serverFile, group);
  entries_.push_back(entry);
  ++running_;
  // The captured pointer keeps the entry alive after it leaves entries_. The captured this is why
  // the pool must be joined before the members go, which the destructor does through EndThreads.
  boost::asio::post(*pool_, [this, entry] { Fetch(entry); });
  return true;
}

bool DownloadPrefetcher::Full() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size() >= window_;
}

void DownloadPrefetcher::Fetch(const EntryPtr& entry) {
  bool fetched = false;
  std::wstring path;
  std::wstring md5;
  try {
    if (!entry->stop) {
      const auto output = ZEVFS::MakeInPrivateTempFolder<boost::shared_ptr<LocalFileOutputStream>>(
          [](const std::wstring& folder) {
            return LocalFileOutputStream::CreateUnique(folder, kDownloadTempFilePrefix);
          });
      path = output->GetFilePath();
      StopOnRequest progress(entry->stop);
      HashingOutput hashed(*output);
      api_->FetchServerFile(entry->file, &hashed, &progress);
      md5 = hashed.Hex();
      // A body that ended early without an exception is caught by its size and counts as not
      // fetched.
      fetched = ZEVFS::GetFileSize(path) == entry->file.GetFileSize();
      if (fetched) {
        // Flushed here, on a thread of the pool, so that the flushes of the files fetched ahead
        // overlap; the walk's flush before the rename then finds the file flushed already. A
        // failed flush is left to the walk's own.
        ZEVFS::FlushFileContentAhead(path);
      }
    }
  } catch (const std::exception& e) {
    // The walk's own download of the file retries, resumes and counts failures as ever.
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                 L"Fetching ahead failed, left to the download: " << e << &entry->file);
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                 L"Fetching ahead failed, left to the download" << &entry->file);
  }
  // The outcome is published under one lock, so exactly one side deletes an unwanted file: a
  // give-up before this point is seen here through givenUp, and one after it sees ended and
  // deletes the file itself.
  std::lock_guard<std::mutex> lock(mutex_);
  entry->ended = true;
  entry->fetched = fetched && !entry->givenUp;
  if (entry->fetched) {
    entry->tempPath = path;
    entry->md5 = md5;
  } else {
    TempFileAutoDelete remove(path);
  }
  --running_;
  ended_.notify_all();
}

void DownloadPrefetcher::GiveUpLocked(const EntryPtr& entry) {
  entry->givenUp = true;
  entry->stop = true;
  if (entry->ended) {
    TempFileAutoDelete remove(entry->tempPath);
    entry->tempPath.clear();
  }
}

DownloadPrefetcher::Fetched DownloadPrefetcher::Take(const FileInformation& serverFile) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto found = entries_.begin();
  while (found != entries_.end() && (*found)->file.GetFileID() != serverFile.GetFileID()) {
    ++found;
  }
  if (found == entries_.end()) {
    return Fetched();
  }
  // Entries stand in the order offered: with A, B and C queued, Take of C gives up A and B and
  // erases all three, which frees three places in the window.
  for (auto passed = entries_.begin(); passed != found; ++passed) {
    GiveUpLocked(*passed);
  }
  const EntryPtr entry = *found;
  entries_.erase(entries_.begin(), found + 1);
  if (!SameRevision(entry->file, serverFile)) {
    GiveUpLocked(entry);
    return Fetched();
  }
  if (!entry->ended) {
    ThreadWaitNotice::Announce();
  }
  // The wait releases mutex_, which Fetch needs to set ended. The entry has left the queue by now,
  // so the local pointer is what the condition reads.
  ended_.wait(lock, [&] { return entry->ended; });
  return entry->fetched ? Fetched{entry->tempPath, entry->md5} : Fetched();
}

void DownloadPrefetcher::DiscardThrough(std::size_t group) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A fetch given up deletes its own file when it ends; nothing waits for it.
  for (const EntryPtr& entry : entries_) {
    if (entry->group <= group) {
      GiveUpLocked(entry);
    }
  }
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const EntryPtr& entry) { return entry->group <= group; }),
                 entries_.end());
}

void DownloadPrefetcher::DiscardAll() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (const EntryPtr& entry : entries_) {
    GiveUpLocked(entry);
  }
  entries_.clear();
  if (running_ != 0) {
    ThreadWaitNotice::Announce();
  }
  // Given up fetches are no longer in entries_, so only running_ tells when the last of them has
  // ended and removed its file.
  ended_.wait(lock, [&] { return running_ == 0; });
}

void DownloadPrefetcher::EndThreads() {
  DiscardAll();
  std::unique_ptr<boost::asio::thread_pool> pool;
  {
    // The pool is moved out under the mutex but joined without it, since a thread leaving Fetch
    // may still hold the lock. With pool_ empty, a later Offer makes a new pool.
    std::lock_guard<std::mutex> lock(mutex_);
    pool = std::move(pool_);
  }
  if (pool) {
    pool->join();
  }
}

}  // namespace ZEV
