#include "transfer/ResumableFileTransferStrategy.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <set>
#include <vector>

#include "foundation/AppManagerBase.h"
#include "foundation/CountSetting.h"
#include "foundation/DecimalText.h"
#include "foundation/ExceptionGenerator.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TempFileAutoDelete.h"
#include "foundation/TextUtils.h"
#include "localmodel/streams/DownloadTempFile.h"
#include "transfer/SQLiteFileTransferJobDatabase.h"

namespace ZEV {

using ZEV::operator<<;

namespace {

long long Now() { return static_cast<long long>(std::time(nullptr)); }

// Upload copies are made by mkstemp with this prefix in the private
// temporary folder; download temporary files carry kDownloadTempFilePrefix.
const wchar_t* const kUploadCopyPrefix = L"tarnwick-";

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

bool KeepTempFiles() {
  return IPreferences::Instance()->GetBoolSetting(Debug::kKeepTempFiles, false);
}

std::wstring JobDatabasePath() {
  return AppManager()->GetConfiguration()->GetWorkspaceFileJobDatabaseFilespec();
}

}  // namespace

ResumableFileTransferStrategy::ResumableFileTransferStrategy(
    const std::wstring& serverDatabasePath, boost::shared_ptr<IWorkspaceTransferAPI> workspaceAPI,
    boost::shared_ptr<ILocalFileHierarchy> localHierarchy,
    boost::shared_ptr<IFileHierarchy> remoteHierarchy)
    : mWorkspaceAPI(std::move(workspaceAPI)),
      mServerDatabase(serverDatabasePath),
      mLocalHierarchy(std::move(localHierarchy)),
      mRemoteHierarchy(std::move(remoteHierarchy)) {
  ReadSettings();
  mJobDatabase.reset(new SQLiteFileTransferJobDatabase(JobDatabasePath()));
  DeleteOrphanedTempFiles();
  mPrefetcher = std::make_unique<DownloadPrefetcher>(
      mWorkspaceAPI,
      ReadCountSetting(Debug::kDownloadsInFlight, kDefaultDownloadsInFlight, kMostInFlight));
  mUploadPrefetcher = std::make_unique<UploadPrefetcher>(
      mWorkspaceAPI, JobDatabasePath(),
      ReadCountSetting(Debug::kUploadsInFlight, kDefaultUploadsInFlight, kMostInFlight));
}

ResumableFileTransferStrategy::~ResumableFileTransferStrategy() {
  mUploadPrefetcher.reset();
  mPrefetcher.reset();
  mJobDatabase.reset();
  mRemoteHierarchy.reset();
  mLocalHierarchy.reset();
}

// A value that is not a decimal number would otherwise leave the agent
// without a transfer strategy at all; the default serves instead.
void ResumableFileTransferStrategy::ReadSettings() {
  boost::shared_ptr<IPreferences> preferences = IPreferences::Instance();
  const std::wstring threshold = preferences->GetStringSetting(Debug::kFileErrorThreshold, L"");
  if (!threshold.empty()) {
    int value = 0;
    if (ParseDecimalInt32(threshold, value)) {
      mErrorThreshold = value;
    } else {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFileXfer,
                   L"Ignoring setting " << Debug::kFileErrorThreshold << L": \"" << threshold
                                        << L"\" is not a number; using " << mErrorThreshold);
    }
  }
  const std::wstring interval = preferences->GetStringSetting(Debug::kFileSkipInterval, L"");
  if (!interval.empty()) {
    unsigned long long value = 0;
    if (ParseDecimalUInt64(interval, value)) {
      mSkipInterval = static_cast<long long>(value);
    } else {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFileXfer,
                   L"Ignoring setting " << Debug::kFileSkipInterval << L": \"" << interval
                                        << L"\" is not a number; using " << mSkipInterval);
    }
  }
}

bool ResumableFileTransferStrategy::PrefetchDownload(const FileInformation& serverFile,
                                                     std::size_t group) {
  // An empty file needs no bytes; a stored job resumes and a file with failures is counted
  // and held back by the download itself; a test that injects faults into download attempts
  // means the download's own.
  // A walk whose window is full asks at each of its steps: answered before any look-up.
  if (mPrefetcher->Full()) {
    return false;
  }
  const boost::shared_ptr<ExceptionGenerator> faults = ExceptionGenerator::Instance();
  if (serverFile.GetFileSize() == 0 || (faults && faults->IsTestEnabled()) ||
      mJobDatabase->HasJobOrError(serverFile.GetFileID())) {
    return true;
  }
  return mPrefetcher->Offer(serverFile, group);
}

bool ResumableFileTransferStrategy::PrefetchUpload(const FileInformation& localFile,
                                                   const FolderInformation* serverFolder,
                                                   const FileInformation* serverFile,
                                                   bool finaliseAhead, std::size_t group) {
  if (mUploadPrefetcher->Full()) {
    return false;
  }
  // As for downloads: a stored job resumes, a file with failures is held back and counted by
  // the upload itself, and injected faults mean the upload's own attempts.
  const boost::shared_ptr<ExceptionGenerator> faults = ExceptionGenerator::Instance();
  if ((faults && faults->IsTestEnabled()) || mJobDatabase->HasJobOrError(localFile.GetFileID())) {
    return true;
  }
  std::wstring localPath;
  try {
    localPath = mLocalHierarchy->GetPathForFile(localFile);
  } catch (const std::exception& e) {
    // Only a hint: the upload itself meets and reports whatever is wrong with the file.
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                 L"Not sending ahead a file without a path: " << e << &localFile);
    return true;
  }
  // The very job the upload itself would post, so that a resume cannot tell the two apart.
  const bool isNew = serverFile == nullptr;
  const EFileSynchronizationAction action = isNew ? FSA_UploadNewFile : FSA_UploadModifiedFile;
  const FileTransferJob job =
      isNew ? FileTransferJob(localFile.GetFileID(), action, localFile, *serverFolder)
            : FileTransferJob(localFile.GetFileID(), action, localFile, *serverFile);
  const std::wstring folderID = isNew ? serverFolder->GetFolderID() : serverFile->GetFolderID();
  // The MD5 the walk compares a changed file's bytes with before it uploads them (the server's
  // as mirrored; none known, the walk uploads whatever the bytes). One that cannot be read keeps
  // the update for the walk, as it could be a touch the walk only records.
  std::wstring serverMD5;
  if (!isNew && finaliseAhead) {
    try {
      serverMD5 = mRemoteHierarchy ? mRemoteHierarchy->GetFileMD5Hash(*serverFile) : L"";
    } catch (const std::exception& e) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                   L"Not finalising ahead a file whose server MD5 is unreadable: " << e
                                                                                   << &localFile);
      finaliseAhead = false;
    }
  }
  return mUploadPrefetcher->Offer(job, folderID, localPath, finaliseAhead, group, serverMD5);
}

void ResumableFileTransferStrategy::DiscardPrefetchesThrough(std::size_t group) {
  mPrefetcher->DiscardThrough(group);
  mUploadPrefetcher->DiscardThrough(group);
}

void ResumableFileTransferStrategy::DiscardPrefetches(bool walkedEveryFile) {
  mPrefetcher->DiscardAll();
  mUploadPrefetcher->DiscardAll(!walkedEveryFile);
}

void ResumableFileTransferStrategy::ForgetTransfer(const std::wstring& fileID) {
  if (JobPtr job = mJobDatabase->FindJob(fileID)) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                 L"Both sides hold the file's content; its transfer job is not needed");
    CleanupJob(job);
  }
}

// Upload copies and download files that no job holds any longer (a job
// scrubbed by an older agent, a crash between making the file and posting
// its job) would stay in the private temporary folder for ever.
void ResumableFileTransferStrategy::DeleteOrphanedTempFiles() {
  try {
    // Without a database file no job holds a file, and none is made here.
    const std::vector<std::wstring> held = ZEVFS::FileExists(JobDatabasePath())
                                               ? mJobDatabase->ListJobTempFiles()
                                               : std::vector<std::wstring>();
    const std::set<std::wstring> keep(held.begin(), held.end());
    const std::wstring folder = ZEVFS::GetPrivateTempFolder();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(WideToUTF8(folder), error)) {
      const std::wstring name = UTF8ToWide(entry.path().filename().string());
      if (!entry.is_regular_file(error) ||
          !(StartsWith(name, kUploadCopyPrefix) || StartsWith(name, kDownloadTempFilePrefix))) {
        continue;
      }
      const std::wstring path = ZEVFS::AppendPath(folder, name);
      if (keep.count(path) == 0) {
        ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile, L" Deleting orphaned temp file " << path);
        TempFileAutoDelete remove(path);
      }
    }
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFileXfer,
                 L"Could not clean orphaned transfer temp files: " << e);
  }
}

void ResumableFileTransferStrategy::OnSynchronizationComplete() {
  mPrefetcher->EndThreads();
  mUploadPrefetcher->EndThreads();
  if (mTransferSucceeded) {
    CleanupFileErrorDB(nullptr);
  }
}

bool ResumableFileTransferStrategy::CheckFileError(const std::wstring& fileID,
                                                   EFileSynchronizationAction action) {
  boost::shared_ptr<FileTransferError> error = mJobDatabase->FindError(fileID);
  if (!error) {
    return false;
  }
  bool result = true;
  if (error->Action != action) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                 L"Error file action mismatch: " << static_cast<unsigned>(error->Action) << L" != "
                                                 << static_cast<unsigned>(action));
    mJobDatabase->DeleteError(fileID);
    result = false;
  }
  const long long minutes = mSkipInterval / 60;
  if (error->PenaltyTime <= 0) {
    if (error->ErrorCount >= mErrorThreshold) {
      ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile,
                   L" CheckFileError setting skip mode, error count: " << error->ErrorCount
                                                                       << L", File ID:" << fileID);
      mJobDatabase->SetSkipTime(fileID, Now());
      const std::string message = "File transfer has failed " + std::to_string(error->ErrorCount) +
                                  " times. File will be ignored for " + std::to_string(minutes) +
                                  " minutes. File ID:" + WideToUTF8(fileID);
      ZEV_THROW(ZEVLOG::kFileXfer,
                FileTransferException(FileTransferException::SkipMode, message.c_str()));
    }
  } else if (Now() <= error->PenaltyTime + mSkipInterval) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile,
                 L" CheckFileError skipping file, error count: " << error->ErrorCount
                                                                 << L", File ID:" << fileID);
    const std::string message = "Skipping file for " + std::to_string(minutes) + " minutes. " +
                                std::to_string(error->ErrorCount) +
                                " previous attempts have failed. File ID:" + WideToUTF8(fileID);
    ZEV_THROW(ZEVLOG::kFileXfer,
              FileTransferException(FileTransferException::SkipMode, message.c_str()));
  } else {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile,
                 L" CheckFileError resetting skip mode, error count: " << error->ErrorCount
                                                                       << L", File ID:" << fileID);
    mJobDatabase->SetSkipTime(fileID, 0);
  }
  return result;
}

void ResumableFileTransferStrategy::ProcessFileError(const std::wstring& fileID,
                                                     EFileSynchronizationAction action) {
  boost::shared_ptr<FileTransferError> error = mJobDatabase->FindError(fileID);
  if (!error) {
    mJobDatabase->CreateError(fileID, action);
    return;
  }
  mJobDatabase->IncrementError(error.get());
  if (error->ErrorCount >= mErrorThreshold) {
    mJobDatabase->SetSkipTime(fileID, Now());
  }
}

void ResumableFileTransferStrategy::CleanupFileErrorDB(const std::wstring* fileID) {
  if (fileID != nullptr && !fileID->empty()) {
    mJobDatabase->DeleteError(*fileID);
  } else {
    mJobDatabase->ScrubErrors(Now() - mErrorAge);
  }
}

bool ResumableFileTransferStrategy::JobInfoMatches(const FileInformation& a,
                                                   const FileInformation& b) {
  return a.GetFileID() == b.GetFileID() && a.GetFolderID() == b.GetFolderID() &&
         a.GetFileSize() == b.GetFileSize() && a.GetCreationTime() == b.GetCreationTime() &&
         a.GetLastModified() == b.GetLastModified() &&
         a.GetContentVersion() == b.GetContentVersion();
}

bool ResumableFileTransferStrategy::CanResumeNewFile(EFileSynchronizationAction action,
                                                     const JobPtr& job, const FileInformation& file,
                                                     const FolderInformation&) {
  const bool sameKind = job->Action == action ||
                        (job->Action == FSA_DownloadModifiedFile && action == FSA_DownloadNewFile);
  return sameKind && JobInfoMatches(job->Source, file);
}

bool ResumableFileTransferStrategy::CanResumeModifiedFile(EFileSynchronizationAction action,
                                                          const JobPtr& job,
                                                          const FileInformation& file,
                                                          const FileInformation& other) {
  return job->Action == action && JobInfoMatches(job->Source, file) &&
         JobInfoMatches(job->Destination, other);
}

ResumableFileTransferStrategy::JobPtr ResumableFileTransferStrategy::ResumableJob(JobPtr job,
                                                                                  bool fits) {
  if (fits) {
    if (!job->TempFile.empty() && ZEVFS::FileExists(job->TempFile)) {
      return job;
    }
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFileXfer,
                 L"Cannot resume file transfer as temp file is missing; job ID("
                     << job->JobID << L"), temp file (" << job->TempFile << L")");
  } else {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFileXfer,
                 L"Stored resume job does not match active request; job ID "
                     << job->JobID << L" for file " << job->Source.GetFileName());
  }
  CleanupJob(job);
  return JobPtr();
}

// The temporary file may be gone already: a committed download was renamed
// into place, and an uncommitted stream deletes its file when dropped.
void ResumableFileTransferStrategy::CleanupJob(const JobPtr& job) {
  if (!job) {
    return;
  }
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer,
               L"Cleanup job " << job->JobID << L" for file " << job->Source.GetFileName());
  if (!job->TempFile.empty() && ZEVFS::FileExists(job->TempFile)) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile, L" Deleting temp file " << job->TempFile);
    if (!KeepTempFiles()) {
      TempFileAutoDelete remove(job->TempFile);
    }
  }
  mJobDatabase->DeleteJob(job->JobID);
  job->JobID.clear();
}

bool ResumableFileTransferStrategy::DownloadFileComplete(const JobPtr& job,
                                                         const FileInformation& file) {
  return ZEVFS::FileExists(job->TempFile) && file.GetFileSize() > 0 &&
         ZEVFS::GetFileSize(job->TempFile) == file.GetFileSize();
}

void ResumableFileTransferStrategy::DeleteJobTempFiles() {
  if (KeepTempFiles()) {
    return;
  }
  for (const std::wstring& path : mJobDatabase->ListJobTempFiles()) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFile, L" Deleting temp file " << path);
    TempFileAutoDelete remove(path);
  }
}

// The jobs' temporary files go with the jobs: nothing would ever resume from
// them again.
void ResumableFileTransferStrategy::ResetFileResuming() {
  DeleteJobTempFiles();
  mJobDatabase->ScrubResumeJobs();
}

void ResumableFileTransferStrategy::ResetFileSkipping() { mJobDatabase->ScrubErrors(0); }

void ResumableFileTransferStrategy::ResetFileTracking() {
  // No send ahead may write a job into the database deleted here.
  DiscardPrefetches(false);
  const std::wstring path = JobDatabasePath();
  bool exists = ZEVFS::FileExists(path);
  if (!exists) {
    return;
  }
  if (mJobDatabase) {
    try {
      DeleteJobTempFiles();
    } catch (const std::exception& e) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                   L"Failed to delete temp files as part of resetting file tracking: " << e);
    }
    mJobDatabase.reset();
    try {
      ZEVFS::DeleteFilespec(path, false);
      // The WAL side files belong to the deleted database; a new one must not
      // pick them up.
      TempFileAutoDelete wal(path + L"-wal");
      TempFileAutoDelete shm(path + L"-shm");
    } catch (const std::exception& e) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                   L"Failed to delete file job database as part of resetting file tracking: " << e);
    } catch (...) {
      ZEVLOG_WRITE(
          ZEVLOG::kError, ZEVLOG::kFileXfer,
          L"Failed to delete file job database as part of resetting file tracking: Unknown");
    }
    exists = ZEVFS::FileExists(path);
    mJobDatabase.reset(new SQLiteFileTransferJobDatabase(path));
  }
  if (exists) {
    try {
      ResetFileResuming();
      ResetFileSkipping();
    } catch (const std::exception& e) {
      ZEVLOG_WRITE(
          ZEVLOG::kError, ZEVLOG::kFileXfer,
          L"Failed to reset resume and error tables as part of resetting file tracking: " << e);
    } catch (...) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                   L"Failed to reset resume and error tables as part of resetting file "
                   L"tracking: Unknown");
    }
  }
}

}  // namespace ZEV
