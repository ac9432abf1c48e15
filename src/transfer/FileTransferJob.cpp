/*
 * Builds the value that describes a resumable transfer. The two forms taking a folder wrap it in a
 * file record and delegate to the matching form taking a file, so Destination has one type
 * whichever way the job was made.
 */
#include "transfer/FileTransferJob.h"

namespace ZEV {

namespace {
// Only the folder ID is set; the record carries no file identity, which is how a new file's
// destination differs from an update's.
FileInformation FolderOnly(const FolderInformation& folder) {
  FileInformation record;
  record.SetFolderID(folder.GetFolderID());
  return record;
}
}  // namespace

// BatchID, SrvrConnect and TempFile stay empty, as for a transfer with no upload slot yet.
FileTransferJob::FileTransferJob(const std::wstring& jobID, EFileSynchronizationAction action,
                                 const FileInformation& source, const FileInformation& destination)
    : JobID(jobID), Action(action), Source(source), Destination(destination) {}

FileTransferJob::FileTransferJob(const std::wstring& jobID, EFileSynchronizationAction action,
                                 const FileInformation& source,
                                 const FolderInformation& destinationFolder)
    : FileTransferJob(jobID, action, source, FolderOnly(destinationFolder)) {}

// Takes the upload slot along, while TempFile still starts empty and has to be assigned
// separately.
FileTransferJob::FileTransferJob(const std::wstring& jobID, EFileSynchronizationAction action,
                                 const FileInformation& source, const FileInformation& destination,
                                 const std::wstring& batchID, const std::wstring& serverConnection)
    : JobID(jobID),
      Action(action),
      Source(source),
      Destination(destination),
      BatchID(batchID),
      SrvrConnect(serverConnection) {}

FileTransferJob::FileTransferJob(const std::wstring& jobID, EFileSynchronizationAction action,
                                 const FileInformation& source,
                                 const FolderInformation& destinationFolder,
                                 const std::wstring& batchID, const std::wstring& serverConnection)
    : FileTransferJob(jobID, action, source, FolderOnly(destinationFolder), batchID,
                      serverConnection) {}

}  // namespace ZEV
