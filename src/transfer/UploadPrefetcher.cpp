#include "transfer/UploadPrefetcher.h"

#include <algorithm>
#include <atomic>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/TempFileAutoDelete.h"
#include "foundation/ThreadWaitNotice.h"
#include "localmodel/listing/LocalFileVersion.h"
#include "localmodel/streams/LinuxLocalFileInputStream.h"
#include "localmodel/streams/MemoryInputStream.h"
#include "transfer/StopOnRequest.h"

namespace ZEV {

using ZEV::operator<<;

struct UploadPrefetcher::Entry {
  Entry(const FileTransferJob& offered, const std::wstring& folderID, const std::wstring& path,
        bool finalise, std::size_t walkGroup, const std::wstring& md5)
      : job(offered),
        serverFolderID(folderID),
        localPath(path),
        finaliseAhead(finalise),
        group(walkGroup),
        serverMD5(md5) {}

  bool IsUpdate() const { return job.Action == FSA_UploadModifiedFile; }

  const FileTransferJob job;
  const std::wstring serverFolderID;
  const std::wstring localPath;
  const bool finaliseAhead;
  const std::size_t group;
  const std::wstring serverMD5;
  std::atomic<bool> stop{false};
  // Guarded by the prefetcher's mutex_.
  bool givenUp = false;
  bool keepJob = false;  // given up, but its job is left to resume
  std::unique_ptr<Sent> sent;
};

namespace {

// The version on the disk is the one offered: same size and modification time to the
// nanosecond, the local content version.
bool StillOffered(const FileInformation& file, const std::wstring& path) {
  return IsAtLocalContentVersion(path, file.GetContentVersion());
}

bool SameVersion(const FileInformation& a, const FileInformation& b) {
  return a.GetFileID() == b.GetFileID() && a.GetContentVersion() == b.GetContentVersion() &&
         a.GetFileSize() == b.GetFileSize() && a.GetFileName() == b.GetFileName() &&
         a.GetLastModified() == b.GetLastModified();
}

// A send finalised ahead is only the taker's when it finalised what the taker's own finalise
// would: a new file, or an update over the very revision the taker replaces, by the same name.
bool SameFinalise(const FileTransferJob& job, const FileInformation* replaced) {
  if (job.Action != FSA_UploadModifiedFile) {
    return replaced == nullptr;
  }
  return replaced != nullptr && job.Destination.GetFileID() == replaced->GetFileID() &&
         job.Destination.GetContentVersion() == replaced->GetContentVersion() &&
         job.Destination.GetFileName() == replaced->GetFileName();
}

}  // namespace

UploadPrefetcher::UploadPrefetcher(boost::shared_ptr<IWorkspaceTransferAPI> api,
                                   std::wstring jobDatabasePath, std::size_t window)
    : api_(std::move(api)), jobDatabasePath_(std::move(jobDatabasePath)), window_(window) {}

UploadPrefetcher::~UploadPrefetcher() {
  try {
    EndThreads();
  } catch (...) {
  }
}

bool UploadPrefetcher::Offer(const FileTransferJob& job, const std::wstring& serverFolderID,
                             const std::wstring& localPath, bool finaliseAhead, std::size_t group,
                             const std::wstring& serverMD5) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const EntryPtr& entry : entries_) {
    if (entry->job.JobID == job.JobID) {
      return true;
    }
  }
  if (entries_.size() >= window_) {
    return false;
  }
  if (!pool_) {
    pool_ = std::make_unique<boost::asio::thread_pool>(window_);
  }
  const EntryPtr entry =
      std::make_shared<Entry>(job, serverFolderID, localPath, finaliseAhead, group, serverMD5);
  entries_.push_back(entry);
  running_.push_back(entry);
  boost::asio::post(*pool_, [this, entry] { Send(entry); });
  return true;
}

bool UploadPrefetcher::Full() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size() >= window_;
}

void UploadPrefetcher::PostJob(const FileTransferJob& job) {
  std::lock_guard<std::mutex> lock(jobsMutex_);
  if (!jobs_) {
    jobs_ = std::make_unique<SQLiteFileTransferJobDatabase>(jobDatabasePath_);
  }
  jobs_->PostJob(job);
}

void UploadPrefetcher::DropJob(const JobPtr& job) {
  if (!job) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(jobsMutex_);
    if (jobs_) {
      jobs_->DeleteJob(job->JobID);
    }
  }
  TempFileAutoDelete removeCopy(job->TempFile);
}

void UploadPrefetcher::Send(const EntryPtr& entry) {
  std::unique_ptr<Sent> sent;
  JobPtr posted;
  std::wstring copy;
  const FileInformation& file = entry->job.Source;
  try {
    if (!entry->stop && StillOffered(file, entry->localPath)) {
      sent = file.GetFileSize() <= kSentFromMemory ? SendFromMemory(*entry)
                                                   : SendFromCopy(*entry, posted, copy);
    }
  } catch (const std::exception& e) {
    // The walk's own upload of the file retries, resumes and counts failures as ever.
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                 L"Sending ahead failed, left to the upload: " << e << &file);
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                 L"Sending ahead failed, left to the upload" << &file);
  }
  if (!posted && !copy.empty()) {
    TempFileAutoDelete removeCopy(copy);
  }
  // A send that failed once its job was posted is left to the walk's own upload, which resumes
  // the job, sorts and counts the failure, or gives the job up, exactly as after its own attempt.
  std::unique_lock<std::mutex> lock(mutex_);
  if (sent && !entry->givenUp) {
    entry->sent = std::move(sent);
  } else if ((posted || (sent && sent->finalised)) && entry->givenUp && !entry->keepJob) {
    lock.unlock();
    if (sent && sent->finalised) {
      DropFinalised(*entry, *sent->finalised);
    }
    DropJob(posted);
    lock.lock();
  }
  running_.erase(std::find(running_.begin(), running_.end(), entry));
  ended_.notify_all();
}

std::unique_ptr<UploadPrefetcher::Sent> UploadPrefetcher::SendFromCopy(Entry& entry, JobPtr& posted,
                                                                       std::wstring& copy) {
  const FileInformation& file = entry.job.Source;
  copy = ZEVFS::CopyToPrivateTempFile(entry.localPath);
  // An edit during the copy could have mixed two versions in it.
  if (!StillOffered(file, entry.localPath) || ZEVFS::GetFileSize(copy) != file.GetFileSize()) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                 L"Not sending ahead a file changed while copied" << &file);
    return nullptr;
  }
  const boost::shared_ptr<IWorkspaceTransferAPI::FTFUploadParams> params =
      api_->StartFTFUpload(entry.serverFolderID, file.GetFileName(), file.GetFileSize());
  const JobPtr job = boost::make_shared<FileTransferJob>(entry.job);
  job->BatchID = params->BatchID;
  job->SrvrConnect = params->UploadURL;
  job->TempFile = copy;
  PostJob(*job);
  posted = job;
  LinuxLocalFileInputStream stream(copy);
  std::unique_ptr<Sent> sent = SendInSlot(entry, *params, stream);
  sent->job = posted;
  if (sent->finalised) {
    // The server file holds the copy's bytes: the job has nothing left to resume, and it
    // goes here, on this thread, so that the walk only records the file. Killed before the
    // walk's record, the next pass pairs the file with its server twin by content.
    DropJob(posted);
    sent->job.reset();
    posted.reset();
    copy.clear();
  }
  return sent;
}

std::unique_ptr<UploadPrefetcher::Sent> UploadPrefetcher::SendFromMemory(Entry& entry) {
  const FileInformation& file = entry.job.Source;
  std::string bytes;
  // An edit during the read could have mixed two versions in it.
  if (!ZEVFS::ReadSmallFile(entry.localPath, kSentFromMemory, bytes) ||
      bytes.size() != file.GetFileSize() || !StillOffered(file, entry.localPath)) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                 L"Not sending ahead a file changed while read" << &file);
    return nullptr;
  }
  const boost::shared_ptr<IWorkspaceTransferAPI::FTFUploadParams> params =
      api_->StartFTFUpload(entry.serverFolderID, file.GetFileName(), file.GetFileSize());
  MemoryInputStream stream(std::move(bytes));
  return SendInSlot(entry, *params, stream);
}

std::unique_ptr<UploadPrefetcher::Sent> UploadPrefetcher::SendInSlot(
    Entry& entry, const IWorkspaceTransferAPI::FTFUploadParams& params, IInputStream& stream) {
  const FileInformation& file = entry.job.Source;
  StopOnRequest progress(entry.stop);
  const boost::shared_ptr<IWorkspaceTransferAPI::FTFUploadResult> result = api_->FTFUploadData(
      params, file.GetFileName(), &stream, file.GetFileSize(), &progress, false);
  stream.Close();
  auto sent = std::make_unique<Sent>();
  sent->result = *result;
  if (entry.finaliseAhead && !entry.stop) {
    FinaliseAhead(entry, *sent);
  }
  return sent;
}

void UploadPrefetcher::FinaliseAhead(const Entry& entry, Sent& sent) {
  const FileInformation& file = entry.job.Source;
  try {
    if (!entry.IsUpdate()) {
      FolderInformation folder;
      folder.SetFolderID(entry.serverFolderID);
      sent.finalised = api_->FinalizeCreateServerFile(
          folder, file.GetFileName(), file.GetFileUnivID(), file.GetFileSize(),
          file.GetCreationTime(), file.GetLastModified(), sent.result.MD5, sent.result.BatchID);
    } else if (boost::algorithm::iequals(sent.result.MD5, entry.serverMD5)) {
      // Bytes the server holds already: the walk records the touch without a new revision,
      // which would turn another computer's pending edit into a conflict copy.
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                   L"Not finalising ahead bytes the server holds already" << &file);
    } else {
      sent.finalised = api_->FinalizeUpdateServerFile(
          entry.job.Destination, file.GetFileSize(), file.GetCreationTime(),
          file.GetLastModified(), sent.result.MD5, sent.result.BatchID);
    }
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                 L"Finalising ahead failed, left to the upload: " << e << &file);
  }
}

void UploadPrefetcher::DropFinalised(const Entry& entry, const FileInformation& finalised) {
  if (entry.IsUpdate()) {
    // The server's file holds the offered version's bytes: the next pass finds them on both
    // sides and pairs them. Deleting it would lose the file.
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFileXfer,
                 L"The walk did not take an update finalised ahead; the next pass pairs it"
                     << &finalised);
    return;
  }
  try {
    api_->DeleteServerFile(finalised);
    ZEVLOG_WRITE(
        ZEVLOG::kDetail, ZEVLOG::kFileXfer,
        L"Deleted the server file made ahead for an upload the walk did not take" << &finalised);
  } catch (const std::exception& e) {
    // The next pass meets it as a file of the server's.
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFileXfer,
                 L"Could not delete the server file made ahead: " << e << &finalised);
  }
}

void UploadPrefetcher::GiveUpLocked(const EntryPtr& entry, bool keepJob) {
  entry->givenUp = true;
  entry->keepJob = keepJob;
  entry->stop = true;
  if (entry->sent) {
    if (!keepJob) {
      if (entry->sent->finalised) {
        DropFinalised(*entry, *entry->sent->finalised);
      }
      DropJob(entry->sent->job);
    }
    entry->sent.reset();
  }
}

bool UploadPrefetcher::SendRunningLocked(const std::wstring& fileID) const {
  return std::any_of(running_.begin(), running_.end(),
                     [&](const EntryPtr& entry) { return entry->job.JobID == fileID; });
}

std::unique_ptr<UploadPrefetcher::Sent> UploadPrefetcher::Take(const FileInformation& localFile,
                                                               const std::wstring& serverFolderID,
                                                               const FileInformation* replaced) {
  std::unique_lock<std::mutex> lock(mutex_);
  const std::wstring fileID = localFile.GetFileID();
  auto found = entries_.begin();
  while (found != entries_.end() && (*found)->job.JobID != fileID) {
    ++found;
  }
  EntryPtr entry;
  if (found != entries_.end()) {
    for (auto passed = entries_.begin(); passed != found; ++passed) {
      GiveUpLocked(*passed, false);
    }
    entry = *found;
    entries_.erase(entries_.begin(), found + 1);
    if (!SameVersion(entry->job.Source, localFile) || entry->serverFolderID != serverFolderID ||
        (entry->finaliseAhead && !SameFinalise(entry->job, replaced))) {
      GiveUpLocked(entry, false);
      entry.reset();
    }
  }
  if (SendRunningLocked(fileID)) {
    ThreadWaitNotice::Announce();
  }
  ended_.wait(lock, [&] { return !SendRunningLocked(fileID); });
  return entry ? std::move(entry->sent) : nullptr;
}

void UploadPrefetcher::DiscardThrough(std::size_t group) {
  std::unique_lock<std::mutex> lock(mutex_);
  std::vector<EntryPtr> givenUp;
  for (const EntryPtr& entry : entries_) {
    if (entry->group <= group) {
      GiveUpLocked(entry, false);
      givenUp.push_back(entry);
    }
  }
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const EntryPtr& entry) { return entry->group <= group; }),
                 entries_.end());
  // What a send given up leaves (its job, a server file made ahead) is gone before the walk
  // goes on.
  ended_.wait(lock, [&] {
    return std::none_of(givenUp.begin(), givenUp.end(), [&](const EntryPtr& entry) {
      return std::find(running_.begin(), running_.end(), entry) != running_.end();
    });
  });
}

void UploadPrefetcher::DiscardAll(bool keepJobs) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // A walk cut short ended before these files' uploads: a batch that got its slot stays a
    // job, so that the next upload of the file resumes it rather than sending again what a large
    // file had sent already (one that never comes back is a job like that of any upload cut
    // short). After a walk that gave every file its turn, the walk decided otherwise.
    for (const EntryPtr& entry : entries_) {
      GiveUpLocked(entry, keepJobs);
    }
    entries_.clear();
    if (!running_.empty()) {
      ThreadWaitNotice::Announce();
    }
    ended_.wait(lock, [&] { return running_.empty(); });
  }
  std::lock_guard<std::mutex> lock(jobsMutex_);
  jobs_.reset();
}

void UploadPrefetcher::EndThreads() {
  DiscardAll(true);
  std::unique_ptr<boost::asio::thread_pool> pool;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pool = std::move(pool_);
  }
  if (pool) {
    pool->join();
  }
}

}  // namespace ZEV
