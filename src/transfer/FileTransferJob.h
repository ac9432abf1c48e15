#pragma once

#include <string>

#include "localdb/records/FileInformation.h"
#include "localdb/records/FolderInformation.h"
#include "localmodel/records/FileSynchronizationAction.h"

namespace ZEV {

// One resume job: a transfer that was started and not yet cleaned up, with
// what a later pass (or a later run) needs to continue it. A plain value.
class FileTransferJob {
 public:
  FileTransferJob() = default;
  FileTransferJob(const std::wstring& jobID, EFileSynchronizationAction action,
                  const FileInformation& source, const FileInformation& destination);
  // A new file: the destination only names the folder that receives it.
  FileTransferJob(const std::wstring& jobID, EFileSynchronizationAction action,
                  const FileInformation& source, const FolderInformation& destinationFolder);
  FileTransferJob(const std::wstring& jobID, EFileSynchronizationAction action,
                  const FileInformation& source, const FileInformation& destination,
                  const std::wstring& batchID, const std::wstring& serverConnection);
  FileTransferJob(const std::wstring& jobID, EFileSynchronizationAction action,
                  const FileInformation& source, const FolderInformation& destinationFolder,
                  const std::wstring& batchID, const std::wstring& serverConnection);

  std::wstring JobID;
  EFileSynchronizationAction Action = FSA_DownloadNewFile;
  FileInformation Source;
  FileInformation Destination;
  std::wstring BatchID;
  // The transfer host's upload URL of the upload slot.
  std::wstring SrvrConnect;
  std::wstring TempFile;
};
}  // namespace ZEV
