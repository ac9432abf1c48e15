#pragma once

#include <list>
#include <string>

namespace ZEV {

// The lasting problems of synchronisation that the over-limit notices are about.
class IOverLimitConditions {
 public:
  using PathList = std::list<std::wstring>;

  virtual ~IOverLimitConditions() = default;

  virtual bool HasExceededAvailableStorage() = 0;
  virtual bool IsPaused() = 0;
  virtual int GetConnectionRetries() = 0;
  virtual int GetTimeoutRetries() = 0;
  virtual bool HasUploadFolderFileLimitError() = 0;
  virtual bool HasDownloadAccessDeniedError() = 0;
  virtual bool HasUploadFolderFolderLimitError() = 0;
  virtual bool HasUploadFileSizeExceededError() = 0;
  virtual PathList GetSessionUploadFolderFileLimitErrorPaths() = 0;
  virtual PathList GetSessionDownloadAccessDeniedFilePaths() = 0;
  virtual PathList GetSessionUploadFolderFolderLimitErrorPaths() = 0;
  virtual PathList GetSessionUploadFileSizeExceededErrorPaths() = 0;
  // The service's limits, as the session's options give them now.
  virtual unsigned long long MaxFilesInFolder() = 0;
  virtual unsigned long long MaxFoldersInFolder() = 0;
};

}  // namespace ZEV
