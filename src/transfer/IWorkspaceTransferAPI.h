#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "localdb/records/FileInformation.h"
#include "localdb/records/FolderInformation.h"
#include "localmodel/streams/IInputStream.h"
#include "localmodel/streams/IOutputStream.h"
#include "localmodel/streams/IProgressListener.h"
#include "localmodel/streams/ITransactionedFileOutputStream.h"

namespace ZEV {

// The transfer operations of the workspace API: the upload slot, the upload
// of a file's bytes to the transfer host (fresh or resumed), the two
// finalise calls that make the uploaded batch the server file's content, and
// the ranged download into a transactioned stream that commits it.
//
// Thread contract: every operation runs synchronously on the caller's thread.
class IWorkspaceTransferAPI {
 public:
  struct FTFUploadParams {
    std::wstring UploadURL;
    std::wstring BatchID;
  };
  struct FTFUploadResult {
    std::wstring BatchID;
    // Lower-case hexadecimal MD5 of the bytes sent.
    std::wstring MD5;
    std::wstring Reserved;
  };

  virtual ~IWorkspaceTransferAPI() = default;

  virtual boost::shared_ptr<FTFUploadParams> StartFTFUpload(const std::wstring& folderID,
                                                            const std::wstring& fileName,
                                                            std::uint64_t fileSize) = 0;
  // Sends stream (not owned) from the offset the transfer host already holds
  // when resuming; an upload the host reports as probably complete succeeds.
  virtual boost::shared_ptr<FTFUploadResult> FTFUploadData(
      const FTFUploadParams& params, const std::wstring& fileName, IInputStream* stream,
      std::uint64_t fileSize, IProgressListener* listener, bool resuming) = 0;
  virtual FileInformation FinalizeCreateServerFile(
      const FolderInformation& folder, const std::wstring& fileName, const std::wstring& univID,
      std::uint64_t fileSize, std::uint64_t creationTime, std::uint64_t modificationTime,
      const std::wstring& md5, const std::wstring& batchID) = 0;
  virtual FileInformation FinalizeUpdateServerFile(
      const FileInformation& file, std::uint64_t fileSize, std::uint64_t creationTime,
      std::uint64_t modificationTime, const std::wstring& md5, const std::wstring& batchID) = 0;
  // Deletes a server file made from a batch that no file wants after all; one already gone is
  // no failure.
  virtual void DeleteServerFile(const FileInformation& file) = 0;
  // Fetches the bytes from the stream's current size on and commits the
  // stream on success.
  virtual void DownloadServerFile(const FileInformation& file,
                                  boost::shared_ptr<ITransactionedFileOutputStream> stream,
                                  IProgressListener* listener) = 0;
  // One GET of the whole revision into output, which is closed on success and aborted on any
  // failure; no retry and no resume, so that a fetch made ahead of its download costs at most
  // one request and never holds up the walk's own attempt.
  virtual void FetchServerFile(const FileInformation& file, IOutputStream* output,
                               IProgressListener* listener) = 0;
};

}  // namespace ZEV
