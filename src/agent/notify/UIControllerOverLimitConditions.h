/*
 * Lets the over-limit checks read the state of the running UI controller through the
 * IOverLimitConditions interface. The class holds no data, so an instance needs no set-up and may
 * be created for a single check.
 */
#pragma once

#include "agent/notify/IOverLimitConditions.h"

namespace ZEV {

// The conditions as the UI controller sees them; a quiet workspace before it exists.
class UIControllerOverLimitConditions : public IOverLimitConditions {
 public:
  bool HasExceededAvailableStorage() override;
  bool IsPaused() override;
  int GetConnectionRetries() override;
  int GetTimeoutRetries() override;
  bool HasUploadFolderFileLimitError() override;
  bool HasDownloadAccessDeniedError() override;
  bool HasUploadFolderFolderLimitError() override;
  bool HasUploadFileSizeExceededError() override;
  PathList GetSessionUploadFolderFileLimitErrorPaths() override;
  PathList GetSessionDownloadAccessDeniedFilePaths() override;
  PathList GetSessionUploadFolderFolderLimitErrorPaths() override;
  PathList GetSessionUploadFileSizeExceededErrorPaths() override;
  // Without a controller, this and the folder limit below still give the option's own initial
  // value.
  unsigned long long MaxFilesInFolder() override;
  unsigned long long MaxFoldersInFolder() override;
};

}  // namespace ZEV
