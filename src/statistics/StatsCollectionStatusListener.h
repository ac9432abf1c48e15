#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <functional>

#include "events/IFileSynchronizationStatusListener.h"
#include "statistics/IPhoneHomeDatabase.h"

namespace ZEV {

// Turns the synchronisation events into usage statistics: a BEGIN row when a
// pass starts, an END row with its duration and the local view's file and
// folder counts when it ends (completed, cancelled or aborted), and one error
// row per failed folder or file operation.
//
// Thread contract: Initialize runs on the registering thread inside the
// broadcaster's registration; every event comes on the synchronisation
// thread, one at a time. No lock of its own: its fields are touched only
// there.
class StatsCollectionStatusListener : public IFileSynchronizationStatusListener {
 public:
  // Counts the rows of the local view (lwv.db) when a pass ends: files, then
  // folders. May throw; the end of the pass is then not recorded.
  using LocalViewCounter = std::function<void(std::uint64_t& files, std::uint64_t& folders)>;

  // Without a counter, the local view of the application's configuration is
  // counted.
  explicit StatsCollectionStatusListener(LocalViewCounter counter = LocalViewCounter());
  ~StatsCollectionStatusListener() override;

  void OnSynchronizationStart(bool) override;
  void OnSynchronizationComplete() override { EndOfCycle(); }
  void OnAuthenticationFailure() override {}
  void OnSynchronizationAbort(const std::exception&) override { EndOfCycle(); }
  void OnSynchronizationCancelled() override { EndOfCycle(); }
  void OnInternetConnectionFailure() override {}
  void OnInternetTimeoutException() override {}
  void OnSyncAnalysisStart() override { analysing_ = true; }
  void OnSyncAnalysisComplete() override { analysing_ = false; }

  void SetReadOnlyFolderError(FolderPtr, ESynchronizationDirection,
                              const std::exception& e) override;
  void SetTypeFolderError(FolderPtr, ESynchronizationDirection, const std::exception&) override;
  void SetShareFlagFolderError(FolderPtr, ESynchronizationDirection,
                               const std::exception&) override;
  void CreateFolderError(FolderPtr, FolderPtr, ESynchronizationDirection,
                         const std::exception&) override;
  void SetNewFolderError(FolderPtr, FolderPtr, const std::exception&) override;
  void PutFolderError(FolderPtr, FolderPtr, ESynchronizationDirection,
                      const std::exception&) override;
  void DeleteFolderError(FolderPtr, ESynchronizationDirection, const std::exception& e) override;
  void RemoveFolderError(FolderPtr, ESynchronizationDirection, const std::exception& e) override;
  void RenameFolderError(FolderPtr, ESynchronizationDirection, const std::exception& e) override;
  void SetLocalContentFolderError(FolderPtr, ESynchronizationDirection,
                                  const std::exception& e) override;
  void MoveFolderError(FolderPtr, FolderPtr, ESynchronizationDirection,
                       const std::exception& e) override;
  void MoveFolderBackError(FolderPtr, FolderPtr, ESynchronizationDirection,
                           const std::exception& e) override;

  void Initialize(ContextPtr context) override;

  void UploadFileError(FolderPtr, FilePtr, bool, const std::exception& e) override;
  void DownloadFileError(FolderPtr, FilePtr, bool, const std::exception& e) override;
  void RedownloadFileError(FolderPtr, FilePtr, bool, const std::exception& e) override;
  void SetLocalContentFileError(FolderPtr, FilePtr, bool, const std::exception&) override;
  void DeleteFileError(FolderPtr, FilePtr, ESynchronizationDirection,
                       const std::exception& e) override;
  void RenameFileError(FolderPtr, FilePtr, ESynchronizationDirection,
                       const std::exception& e) override;
  void RemoveLocalFileError(FolderPtr, FilePtr, const std::exception&) override;
  void LocalFileSetParentError(FolderPtr, FilePtr, const std::exception&) override;
  void MoveFileError(FolderPtr, FilePtr, ESynchronizationDirection,
                     const std::exception& e) override;
  void MoveFileBackError(FolderPtr, FilePtr, ESynchronizationDirection,
                         const std::exception& e) override;
  void SetCapabilitesFileError(FolderPtr, FilePtr, ESynchronizationDirection,
                               const std::exception& e) override;

 private:
  void EndOfCycle();
  void LocalError(PhoneHomeFileErrorType type);
  void TransferError(bool upload, const std::exception& e);
  // A server status outside 200-299, or any other exception: a server error
  // row; a server exception with a success status: a local error of type.
  void DoFileError(PhoneHomeFileErrorType type, const std::exception& e);

  boost::shared_ptr<IPhoneHomeDatabase> database_;
  bool analysing_ = false;
  boost::posix_time::ptime cycleStart_;
  ContextPtr context_;
  LocalViewCounter counter_;
};

}  // namespace ZEV
