#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "localdb/SQLiteFileServerDatabase.h"
#include "localmodel/hierarchy/IFileHierarchy.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "transfer/DownloadPrefetcher.h"
#include "transfer/IFileTransferJobDatabase.h"
#include "transfer/IFileTransferStrategy.h"
#include "transfer/IWorkspaceTransferAPI.h"
#include "transfer/UploadPrefetcher.h"

namespace ZEV {

// Transfers that continue where an interrupted one stopped (resume jobs in
// filexferjob.db, kept across restarts), hold back a file that keeps failing
// (error counting and skip mode) and record an uploaded file in server.db.
//
// Thread contract: every operation, OnSynchronizationComplete included, runs
// on the synchronisation thread; no lock. The job database connection is the
// object's own; other objects reach the same file through connections of
// their own and SQLite's busy wait arbitrates. Downloads fetched ahead run on
// the prefetcher's threads (see DownloadPrefetcher).
class ResumableFileTransferStrategy : public IFileTransferStrategy {
 public:
  // Reads the threshold and the skip interval from the preferences (a value
  // that is not a number is ignored with a warning), makes the job database
  // object on the configuration's path and deletes orphaned temporary
  // transfer files (ones no job holds) from the private temporary folder.
  ResumableFileTransferStrategy(const std::wstring& serverDatabasePath,
                                boost::shared_ptr<IWorkspaceTransferAPI> workspaceAPI,
                                boost::shared_ptr<ILocalFileHierarchy> localHierarchy,
                                boost::shared_ptr<IFileHierarchy> remoteHierarchy);
  ~ResumableFileTransferStrategy() override;

  void OnSynchronizationComplete() override;

  FileInformation UploadNewFile(const FileInformation& file, const FolderInformation& serverFolder,
                                IProgressListener* listener) override;
  FileInformation UploadUpdatedFile(const FileInformation& file, const FileInformation& serverFile,
                                    IProgressListener* listener) override;
  FileInformation DownloadNewFile(const FileInformation& serverFile,
                                  const FolderInformation& localFolder,
                                  IProgressListener* listener) override;
  FileInformation DownloadUpdatedFile(const FileInformation& serverFile,
                                      const FileInformation& localFile,
                                      IProgressListener* listener) override;
  bool PrefetchDownload(const FileInformation& serverFile, std::size_t group) override;
  bool PrefetchUpload(const FileInformation& localFile, const FolderInformation* serverFolder,
                      const FileInformation* serverFile, bool finaliseAhead,
                      std::size_t group) override;
  void DiscardPrefetchesThrough(std::size_t group) override;
  void DiscardPrefetches(bool walkedEveryFile) override;
  void ForgetTransfer(const std::wstring& fileID) override;
  void ResetFileTracking() override;
  void ResetFileResuming() override;
  void ResetFileSkipping() override;

  // Downloads fetched ahead at once unless the preference says otherwise: within the idle
  // connections the HTTP layer keeps, so that each is reused.
  static constexpr std::size_t kDefaultDownloadsInFlight = 6;
  static constexpr std::size_t kDefaultUploadsInFlight = 12;
  // More connections than this would only queue in the HTTP layer.
  static constexpr std::size_t kMostInFlight = 16;

  int GetErrorThreshold() const { return mErrorThreshold; }
  long long GetSkipInterval() const { return mSkipInterval; }

 private:
  using JobPtr = boost::shared_ptr<FileTransferJob>;

  FileInformation UploadFile(const FileInformation& file, const FolderInformation* serverFolder,
                             const FileInformation* serverFile, IProgressListener* listener);
  FileInformation DownloadFile(const FileInformation& serverFile,
                               const FolderInformation* localFolder,
                               const FileInformation* localFile, IProgressListener* listener);
  FileInformation FinalizeUpload(const FileInformation& file, const FolderInformation* serverFolder,
                                 const FileInformation* serverFile,
                                 const IWorkspaceTransferAPI::FTFUploadResult& result);
  // Keeps the server's record of a finalised upload in the mirror, with the MD5 of the bytes
  // sent when the answer carries none.
  FileInformation RecordFinalised(FileInformation record, const std::wstring& md5, bool isNew);
  // A new upload slot and job (posted before any byte moves) for the file's current content,
  // which is at `localPath`.
  boost::shared_ptr<IWorkspaceTransferAPI::FTFUploadResult> UploadAfresh(
      const std::wstring& jobID, EFileSynchronizationAction action, const FileInformation& file,
      const std::wstring& localPath, const FolderInformation* serverFolder,
      const FileInformation* serverFile, IProgressListener* listener, JobPtr& job);
  // FinalizeUpload; a failure removes the job before it goes on.
  FileInformation FinalizeUploadJob(const FileInformation& file,
                                    const FolderInformation* serverFolder,
                                    const FileInformation* serverFile,
                                    const IWorkspaceTransferAPI::FTFUploadResult& result,
                                    JobPtr& job);
  // The error check (a file in skip mode is refused here) and the stored
  // job, kept only when it fits the request and its temporary file is there.
  JobPtr StartTransfer(const std::wstring& jobID, EFileSynchronizationAction action, bool& hadError,
                       const std::function<bool(const JobPtr&)>& fits);
  // After a completed transfer: the job goes, and the file's failure record
  // when the check found one of this kind.
  void CompleteTransfer(const JobPtr& job, const std::wstring& jobID, bool hadError);
  void SettleFailure(const std::wstring& jobID, EFileSynchronizationAction action, JobPtr& job,
                     bool counted, bool removed);
  void HandleUploadFailure(const std::wstring& jobID, EFileSynchronizationAction action,
                           JobPtr& job);
  void HandleDownloadFailure(const std::wstring& jobID, EFileSynchronizationAction action,
                             JobPtr& job, const FileInformation& serverFile);
  // Posts the job of a failed download whose bytes were fetched ahead; a failure to post is
  // logged only.
  void PostJobQuietly(const FileTransferJob& job);

  bool CheckFileError(const std::wstring& fileID, EFileSynchronizationAction action);
  void ProcessFileError(const std::wstring& fileID, EFileSynchronizationAction action);
  void CleanupFileErrorDB(const std::wstring* fileID);
  bool CanResumeNewFile(EFileSynchronizationAction action, const JobPtr& job,
                        const FileInformation& file, const FolderInformation& folder);
  bool CanResumeModifiedFile(EFileSynchronizationAction action, const JobPtr& job,
                             const FileInformation& file, const FileInformation& other);
  static bool JobInfoMatches(const FileInformation& a, const FileInformation& b);
  // Keeps a job only when it fits the request and its temporary file is
  // there; otherwise removes it and answers null.
  JobPtr ResumableJob(JobPtr job, bool fits);
  void CleanupJob(const JobPtr& job);
  bool DownloadFileComplete(const JobPtr& job, const FileInformation& file);
  // Deletes the temporary files of every job (unless kept for debugging).
  void DeleteJobTempFiles();
  void DeleteOrphanedTempFiles();
  void ReadSettings();

  boost::shared_ptr<IWorkspaceTransferAPI> mWorkspaceAPI;
  SQLiteFileServerDatabase mServerDatabase;
  boost::shared_ptr<ILocalFileHierarchy> mLocalHierarchy;
  boost::shared_ptr<IFileHierarchy> mRemoteHierarchy;
  boost::shared_ptr<IFileTransferJobDatabase> mJobDatabase;
  // Its fetches touch neither the job database nor the hierarchies, only the workspace API.
  std::unique_ptr<DownloadPrefetcher> mPrefetcher;
  // Its sends post and drop their jobs through a connection of their own; they touch neither
  // the hierarchies nor this object's connection: the local path is found here.
  std::unique_ptr<UploadPrefetcher> mUploadPrefetcher;
  int mErrorThreshold = 5;
  long long mSkipInterval = 3600;
  const long long mErrorAge = 86400;
  bool mTransferSucceeded = false;
};

}  // namespace ZEV
