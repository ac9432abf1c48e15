#include <boost/make_shared.hpp>

#include "foundation/AutoPool.h"
#include "foundation/Exceptions.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/TempFileAutoDelete.h"
#include "localmodel/listing/LocalFileVersion.h"
#include "transfer/ResumableFileTransferStrategy.h"

namespace ZEV {

using ZEV::operator<<;

namespace {
const wchar_t* NewOrExisting(bool isNew) { return isNew ? L"new" : L"existing"; }
// The server's error for an upload batch it does not know: finalised already, or expired.
const unsigned int kUnknownUploadBatch = 16100;
}  // namespace

FileInformation ResumableFileTransferStrategy::UploadNewFile(const FileInformation& file,
                                                             const FolderInformation& serverFolder,
                                                             IProgressListener* listener) {
  return UploadFile(file, &serverFolder, nullptr, listener);
}

FileInformation ResumableFileTransferStrategy::UploadUpdatedFile(const FileInformation& file,
                                                                 const FileInformation& serverFile,
                                                                 IProgressListener* listener) {
  return UploadFile(file, nullptr, &serverFile, listener);
}

FileInformation ResumableFileTransferStrategy::DownloadNewFile(const FileInformation& serverFile,
                                                               const FolderInformation& localFolder,
                                                               IProgressListener* listener) {
  return DownloadFile(serverFile, &localFolder, nullptr, listener);
}

FileInformation ResumableFileTransferStrategy::DownloadUpdatedFile(
    const FileInformation& serverFile, const FileInformation& localFile,
    IProgressListener* listener) {
  return DownloadFile(serverFile, nullptr, &localFile, listener);
}

FileInformation ResumableFileTransferStrategy::UploadFile(const FileInformation& file,
                                                          const FolderInformation* serverFolder,
                                                          const FileInformation* serverFile,
                                                          IProgressListener* listener) {
  const bool isNew = serverFile == nullptr;
  const EFileSynchronizationAction action = isNew ? FSA_UploadNewFile : FSA_UploadModifiedFile;
  const std::wstring jobID = file.GetFileID();
  AutoPool pool;
  const std::wstring localPath = mLocalHierarchy->GetPathForFile(file);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
               L"Requested upload of " << NewOrExisting(isNew) << L" file: " << localPath);
  // Bytes sent ahead of the walk are only finalised here, in the walk's order, and only for the
  // very version this upload is for. Taken first, so that the job found below is never one that
  // a send still writes: it is the send's own, or one a failed send left to resume.
  const std::wstring folderID = isNew ? serverFolder->GetFolderID() : serverFile->GetFolderID();
  const std::unique_ptr<UploadPrefetcher::Sent> sent =
      mUploadPrefetcher->Take(file, folderID, serverFile);
  bool hadError = false;
  JobPtr job = StartTransfer(jobID, action, hadError, [&](const JobPtr& stored) {
    return isNew ? CanResumeNewFile(action, stored, file, *serverFolder)
                 : CanResumeModifiedFile(action, stored, file, *serverFile);
  });

  FileInformation result;
  if (sent && sent->finalised) {
    // Made or updated ahead from the bytes of exactly this version, into this folder or over
    // this revision: only the record is the walk's.
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                 L"Taking the server file finalised ahead from batch " << sent->result.BatchID);
    result = RecordFinalised(*sent->finalised, sent->result.MD5, isNew);
    CompleteTransfer(job, jobID, hadError);
    return result;
  }
  try {
    boost::shared_ptr<IWorkspaceTransferAPI::FTFUploadResult> uploaded;
    bool resumed = job != nullptr && !sent;
    if (sent) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                   L"Finalising the bytes sent ahead in batch " << sent->result.BatchID);
      uploaded = boost::make_shared<IWorkspaceTransferAPI::FTFUploadResult>(sent->result);
    } else if (resumed) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                   L"Resuming upload of " << NewOrExisting(isNew) << L" file: " << localPath);
      boost::shared_ptr<IFileInputStream> stream =
          mLocalHierarchy->CreateInputStreamFromPath(job->TempFile);
      IWorkspaceTransferAPI::FTFUploadParams params;
      params.UploadURL = job->SrvrConnect;
      params.BatchID = job->BatchID;
      try {
        uploaded = mWorkspaceAPI->FTFUploadData(params, file.GetFileName(), stream.get(),
                                                file.GetFileSize(), listener, true);
      } catch (const FileTransferException& e) {
        ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"Resume upload failed. " << e);
        if (e.Resumable()) {
          throw;
        }
        ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer, L"Bad resume info. Removing job record.");
        CleanupJob(job);
        job.reset();
        // The host has given the batch up (dead part-way, refused, or forgotten): left to the
        // next pass, the file would fail this pass for nothing, so it goes up afresh now, once.
        ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFileXfer,
                     L"Uploading afresh in a new slot: " << localPath);
        resumed = false;
      }
    }
    if (!sent && !resumed) {
      uploaded =
          UploadAfresh(jobID, action, file, localPath, serverFolder, serverFile, listener, job);
    }
    try {
      result = FinalizeUploadJob(file, serverFolder, serverFile, *uploaded, job);
    } catch (const ServerException& e) {
      // A pass cut short after it sent the finalise leaves the job behind although the server
      // took the batch (or the batch outlived its lifetime): the job can never finish, and
      // only a fresh upload of the file brings it to the server. Should a new file's first
      // finalise have landed, the server refuses the name. A changed file's update that landed
      // in place met this pass as the same bytes on both sides and was not sent again; one
      // kept as a file of its own (the server's revision had moved on) met the engine as its
      // numbered copy, which the engine takes for the edit instead of uploading; one that comes
      // here landed not at all, or where the engine does not look for it, so the fresh one, on
      // the same revision, at worst adds a copy of the same bytes: failing instead would leave
      // the file to the next pass, which adds that copy too.
      if (!resumed || e.GetTAPIErrorCode() != kUnknownUploadBatch) {
        throw;
      }
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kFileXfer,
                   L"The server no longer knows the resumed upload's batch; uploading afresh: "
                       << localPath);
      uploaded =
          UploadAfresh(jobID, action, file, localPath, serverFolder, serverFile, listener, job);
      result = FinalizeUploadJob(file, serverFolder, serverFile, *uploaded, job);
    }
  } catch (...) {
    HandleUploadFailure(jobID, action, job);
    throw;
  }
  CompleteTransfer(job, jobID, hadError);
  return result;
}

boost::shared_ptr<IWorkspaceTransferAPI::FTFUploadResult>
ResumableFileTransferStrategy::UploadAfresh(
    const std::wstring& jobID, EFileSynchronizationAction action, const FileInformation& file,
    const std::wstring& localPath, const FolderInformation* serverFolder,
    const FileInformation* serverFile, IProgressListener* listener, JobPtr& job) {
  const bool isNew = serverFile == nullptr;
  const std::wstring folderID = isNew ? serverFolder->GetFolderID() : serverFile->GetFolderID();
  boost::shared_ptr<IWorkspaceTransferAPI::FTFUploadParams> params =
      mWorkspaceAPI->StartFTFUpload(folderID, file.GetFileName(), file.GetFileSize());
  boost::shared_ptr<IFileInputStream> stream = mLocalHierarchy->CreateInputStreamFromFileInfo(file);
  // The copy goes up under the size the pass read: a file edited since (or while it was copied)
  // would go up cut short or mixed under this version's record. It waits for the next pass,
  // which finds the edit; nothing counts against the file.
  if (ZEVFS::GetFileSize(stream->GetFilePath()) != file.GetFileSize() ||
      (!file.GetContentVersion().empty() &&
       !IsAtLocalContentVersion(localPath, file.GetContentVersion()))) {
    stream->Close();
    TempFileAutoDelete removeCopy(stream->GetFilePath());
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                 L"Not uploading a file changed since the pass read it" << &file);
    throw FileTransferException(FileTransferException::FileVersionConflict, "FileVersionConflict");
  }
  job = isNew ? boost::make_shared<FileTransferJob>(jobID, action, file, *serverFolder,
                                                    params->BatchID, params->UploadURL)
              : boost::make_shared<FileTransferJob>(jobID, action, file, *serverFile,
                                                    params->BatchID, params->UploadURL);
  job->TempFile = stream->GetFilePath();
  // Posted before any byte moves, so that a later pass, also after a
  // restart, resumes from the copy.
  mJobDatabase->PostJob(*job);
  return mWorkspaceAPI->FTFUploadData(*params, file.GetFileName(), stream.get(), file.GetFileSize(),
                                      listener, false);
}

FileInformation ResumableFileTransferStrategy::FinalizeUploadJob(
    const FileInformation& file, const FolderInformation* serverFolder,
    const FileInformation* serverFile, const IWorkspaceTransferAPI::FTFUploadResult& uploaded,
    JobPtr& job) {
  try {
    return FinalizeUpload(file, serverFolder, serverFile, uploaded);
  } catch (...) {
    // The job is spent whatever failed; the caller logs and sorts the failure itself.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"Exception during upload finalize");
    CleanupJob(job);
    job.reset();
    throw;
  }
}

ResumableFileTransferStrategy::JobPtr ResumableFileTransferStrategy::StartTransfer(
    const std::wstring& jobID, EFileSynchronizationAction action, bool& hadError,
    const std::function<bool(const JobPtr&)>& fits) {
  hadError = CheckFileError(jobID, action);
  JobPtr job = mJobDatabase->FindJob(jobID);
  return job ? ResumableJob(job, fits(job)) : job;
}

void ResumableFileTransferStrategy::CompleteTransfer(const JobPtr& job, const std::wstring& jobID,
                                                     bool hadError) {
  CleanupJob(job);
  if (hadError) {
    CleanupFileErrorDB(&jobID);
  }
  mTransferSucceeded = true;
}

void ResumableFileTransferStrategy::SettleFailure(const std::wstring& jobID,
                                                  EFileSynchronizationAction action, JobPtr& job,
                                                  bool counted, bool removed) {
  if (counted) {
    ProcessFileError(jobID, action);
  }
  if (removed) {
    CleanupJob(job);
  }
}

FileInformation ResumableFileTransferStrategy::FinalizeUpload(
    const FileInformation& file, const FolderInformation* serverFolder,
    const FileInformation* serverFile, const IWorkspaceTransferAPI::FTFUploadResult& uploaded) {
  const FileInformation record =
      serverFile == nullptr
          ? mWorkspaceAPI->FinalizeCreateServerFile(
                *serverFolder, file.GetFileName(), file.GetFileUnivID(), file.GetFileSize(),
                file.GetCreationTime(), file.GetLastModified(), uploaded.MD5, uploaded.BatchID)
          : mWorkspaceAPI->FinalizeUpdateServerFile(*serverFile, file.GetFileSize(),
                                                    file.GetCreationTime(), file.GetLastModified(),
                                                    uploaded.MD5, uploaded.BatchID);
  return RecordFinalised(record, uploaded.MD5, serverFile == nullptr);
}

FileInformation ResumableFileTransferStrategy::RecordFinalised(FileInformation record,
                                                               const std::wstring& md5,
                                                               bool isNew) {
  // The server checked the bytes against this MD5 before it took them; the mirror keeps it so
  // that a later pass can tell a touched file from an edited one without asking the server.
  if (record.GetExtendedProperty(MD5HASH_PROPERTY).empty()) {
    record.SetExtendedProperty(MD5HASH_PROPERTY, md5);
  }
  if (isNew) {
    mServerDatabase.CreateNewFile(record);
  } else {
    mServerDatabase.UpdateFile(record);
  }
  return record;
}

// Called inside a catch block: sorts the failure being handled by kind,
// counts it or not and removes the job or keeps it for the next pass.
void ResumableFileTransferStrategy::HandleUploadFailure(const std::wstring& jobID,
                                                        EFileSynchronizationAction action,
                                                        JobPtr& job) {
  bool counted = true;
  bool removed = false;
  try {
    throw;
  } catch (const FileTransferException& e) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, e);
    counted = false;
    removed = !e.Resumable();
  } catch (const InsufficientStorageException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"Unrecoverable file upload error: " << e);
    removed = true;
  } catch (const ServerException& e) {
    if (e.GetTAPIErrorCode() == 16151) {
      counted = false;
      removed = true;
    } else if (e.GetHTTPResponse() == 424 || e.GetHTTPResponse() == 507) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"Unrecoverable file upload error: " << e);
      removed = true;
    } else {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"Recoverable file upload error: " << e);
    }
  } catch (const LocalFileAccessDeniedException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"Recoverable file upload error: " << e);
  } catch (const LocalFileIOException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"File upload failed: " << e);
    removed = true;
  } catch (const OperationAbortedException& e) {
    // A pause or quit says nothing about the file; the job continues later.
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer, L"Upload aborted: " << e);
    counted = false;
  } catch (const ApplicationException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"Application exception: " << e);
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"standard exception: " << e);
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"unknown exception: ");
  }
  SettleFailure(jobID, action, job, counted, removed);
}

FileInformation ResumableFileTransferStrategy::DownloadFile(const FileInformation& serverFile,
                                                            const FolderInformation* localFolder,
                                                            const FileInformation* localFile,
                                                            IProgressListener* listener) {
  const bool isNew = localFile == nullptr;
  const EFileSynchronizationAction action = isNew ? FSA_DownloadNewFile : FSA_DownloadModifiedFile;
  const std::wstring jobID = serverFile.GetFileID();
  AutoPool pool;
  const std::wstring localPath =
      isNew ? ZEVFS::AppendPath(mLocalHierarchy->GetPathForFolder(*localFolder),
                                mLocalHierarchy->SanitizeName(serverFile.GetFileName()))
            : mLocalHierarchy->GetPathForFile(*localFile);
  // The engine logged the file a line before, and the move into place names the path.
  ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer,
               L"Requested download of " << NewOrExisting(isNew) << L" file: " << localPath);
  bool hadError = false;
  JobPtr job = StartTransfer(jobID, action, hadError, [&](const JobPtr& stored) {
    return isNew ? CanResumeNewFile(action, stored, serverFile, *localFolder)
                 : CanResumeModifiedFile(action, stored, serverFile, *localFile);
  });

  FileInformation result;
  // A download whose bytes were all fetched ahead has nothing left to resume: its job is only
  // posted should the commit fail, so that the bytes stay for the next attempt.
  bool jobPosted = job != nullptr;
  try {
    boost::shared_ptr<ITransactionedFileOutputStream> stream;
    if (job) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                   L"Resuming download of " << NewOrExisting(isNew) << L" file "
                                            << serverFile.GetFileName() << L" using temp file "
                                            << (job->TempFile.empty() ? L"empty" : job->TempFile));
      stream =
          mLocalHierarchy->CreateOutputStream(serverFile, localFile, localFolder, job->TempFile);
      try {
        if (DownloadFileComplete(job, serverFile)) {
          stream->Close();
        } else {
          mWorkspaceAPI->DownloadServerFile(serverFile, stream, listener);
        }
      } catch (const ServerException& e) {
        ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"Resume download failed: " << e);
        if (e.GetHTTPResponse() == 416) {
          // The stored bytes do not fit the server's file: start afresh.
          ProcessFileError(jobID, action);
          CleanupJob(job);
          job.reset();
        }
        throw;
      } catch (const FileTransferException& e) {
        ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"Resume download failed. " << e);
        if (!e.Resumable()) {
          CleanupJob(job);
          job.reset();
        }
        throw;
      }
    } else {
      // Bytes fetched ahead are taken up as a resumed download's: the commit checks them and
      // a failure is this download's, counted and settled as any other.
      const DownloadPrefetcher::Fetched fetched = mPrefetcher->Take(serverFile);
      try {
        stream =
            mLocalHierarchy->CreateOutputStream(serverFile, localFile, localFolder, fetched.path);
      } catch (...) {
        TempFileAutoDelete unused(fetched.path);
        throw;
      }
      if (!fetched.path.empty()) {
        stream->SetTempFileContentMD5(fetched.md5);
        ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer,
                     L"Downloading from the bytes fetched ahead in " << fetched.path);
      }
      job = isNew ? boost::make_shared<FileTransferJob>(jobID, action, serverFile, *localFolder)
                  : boost::make_shared<FileTransferJob>(jobID, action, serverFile, *localFile);
      job->TempFile = stream->GetTempFilePath();
      if (fetched.path.empty()) {
        mJobDatabase->PostJob(*job);
        jobPosted = true;
      }
      mWorkspaceAPI->DownloadServerFile(serverFile, stream, listener);
    }
    result = mLocalHierarchy->GetFileInformationForPath(stream->GetFinalFilePath());
  } catch (...) {
    if (job && !jobPosted) {
      PostJobQuietly(*job);
    }
    HandleDownloadFailure(jobID, action, job, serverFile);
    throw;
  }
  // The commit renamed the temporary file into place: only the row goes.
  CompleteTransfer(jobPosted ? job : JobPtr(), jobID, hadError);
  return result;
}

void ResumableFileTransferStrategy::PostJobQuietly(const FileTransferJob& job) {
  try {
    mJobDatabase->PostJob(job);
  } catch (const std::exception& e) {
    // The failure being handled is the one to report; without its job the bytes are fetched
    // again next time.
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"Could not keep the download's job: " << e);
  }
}

void ResumableFileTransferStrategy::HandleDownloadFailure(const std::wstring& jobID,
                                                          EFileSynchronizationAction action,
                                                          JobPtr& job,
                                                          const FileInformation& serverFile) {
  bool counted = true;
  bool removed = false;
  try {
    throw;
  } catch (const UnexpectedFileContentException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L"Unresumable download failure: the bytes downloaded have MD5 "
                     << e.GetActualMD5() << L", the server lists " << e.GetExpectedMD5()
                     << &serverFile);
    removed = true;
  } catch (const UnexpectedFileSizeException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L"Unresumable download failure: UnexpectedFileSizeException exception - "
                     << (e.Overrun() ? L"overrun" : L"underrun") << L" bytes downloaded:"
                     << e.GetActual() << &serverFile);
    if (e.GetExpected() != serverFile.GetFileSize()) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                   L"Confused file size expectations: " << serverFile.GetFileSize() << L" <> "
                                                        << e.GetActual());
    }
    removed = true;
  } catch (const LocalFileAccessDeniedException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L"Recoverable finalize error, target file is locked" << e);
    counted = false;
  } catch (const LocalFileIOException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer,
                 L"Unresumable download failure: LocalFileIOException" << e);
    removed = true;
  } catch (const FileTransferException& e) {
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kFileXfer, e);
    counted = false;
    removed = !e.Resumable();
  } catch (const OperationAbortedException& e) {
    // A pause or quit says nothing about the file; the job continues later.
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kFileXfer, L"Download aborted: " << e);
    counted = false;
  } catch (const ServerException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, e);
  } catch (const ApplicationException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, e);
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"Standard exception" << e);
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFileXfer, L"unknown exception");
  }
  SettleFailure(jobID, action, job, counted, removed);
}

}  // namespace ZEV
