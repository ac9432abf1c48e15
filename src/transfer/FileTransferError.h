#pragma once

#include <string>

#include "localmodel/records/FileSynchronizationAction.h"

namespace ZEV {

// One file's failure record: how often its transfer failed, when last, and
// since when it is held back (0 while it is not).
class FileTransferError {
 public:
  std::wstring SrcFileID;
  EFileSynchronizationAction Action = FSA_DownloadNewFile;
  int ErrorCount = 0;
  long long LastErrorStamp = 0;
  long long PenaltyTime = 0;
};

}  // namespace ZEV
