/*
 * Declares the session-bound implementation of the transfer interface. Callers either drive an
 * upload step by step, carrying the batch ID from the slot through the data to a finalisation, or
 * use the combined operations, which do so internally. The step-by-step form lets a caller keep
 * the slot's parameters and come back to an interrupted upload.
 */
#pragma once

#include <boost/shared_ptr.hpp>

#include "transfer/IWorkspaceTransferAPI.h"

namespace ZEV {

// A forward declaration is enough here because the class only holds a shared pointer to the
// session.
class ILoginSession;

// The workspace API's transfer operations over the session's call framework: the upload slot,
// the upload of the bytes to the transfer host, the two finalisations, the combined create and
// update, and the ranged download.
//
// Thread contract: every operation runs synchronously on the caller's thread; nothing is
// shared between operations.
class WorkspaceTransferAPI : public IWorkspaceTransferAPI {
 public:
  // The session must not be null: the operations dereference it without a check.
  explicit WorkspaceTransferAPI(boost::shared_ptr<ILoginSession> session);

  boost::shared_ptr<FTFUploadParams> StartFTFUpload(const std::wstring& folderID,
                                                    const std::wstring& fileName,
                                                    std::uint64_t fileSize) override;
  // The stream and listener are raw pointers and must stay valid until the call returns. Pass
  // resuming as false for a slot that has received nothing yet.
  boost::shared_ptr<FTFUploadResult> FTFUploadData(const FTFUploadParams& params,
                                                   const std::wstring& fileName,
                                                   IInputStream* stream, std::uint64_t fileSize,
                                                   IProgressListener* listener,
                                                   bool resuming) override;
  // Times are in seconds, and a zero time is left out of the request.
  FileInformation FinalizeCreateServerFile(const FolderInformation& folder,
                                           const std::wstring& fileName, const std::wstring& univID,
                                           std::uint64_t fileSize, std::uint64_t creationTime,
                                           std::uint64_t modificationTime, const std::wstring& md5,
                                           const std::wstring& batchID) override;
  // The record must carry the file's ID, name and content version, as all three go into the
  // request.
  FileInformation FinalizeUpdateServerFile(const FileInformation& file, std::uint64_t fileSize,
                                           std::uint64_t creationTime,
                                           std::uint64_t modificationTime, const std::wstring& md5,
                                           const std::wstring& batchID) override;
  void DeleteServerFile(const FileInformation& file) override;
  void DownloadServerFile(const FileInformation& file,
                          boost::shared_ptr<ITransactionedFileOutputStream> stream,
                          IProgressListener* listener) override;
  void FetchServerFile(const FileInformation& file, IOutputStream* output,
                       IProgressListener* listener) override;

  // This and UpdateFile are not part of the interface, so they can be called only through this
  // class.
  FileInformation CreateNewFile(const FolderInformation& folder, const std::wstring& fileName,
                                const std::wstring& univID, IInputStream* stream,
                                std::uint64_t fileSize, std::uint64_t creationTime,
                                std::uint64_t modificationTime, IProgressListener* listener);
  FileInformation UpdateFile(const FileInformation& file, IInputStream* stream,
                             std::uint64_t fileSize, IProgressListener* listener);

 private:
  // Shared ownership keeps the session alive for as long as this object exists.
  boost::shared_ptr<ILoginSession> session_;
};

}  // namespace ZEV
