#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "events/IFileSynchronizationStatusListener.h"

namespace ZEVE2E {

// Counts what the passes of one run did (transfers, conflicts, failed operations) and notes
// when a pass has ended and how: completed, or ended by a failure with its text. A pass that
// the controller restarts (an expired sign-in, a restart request) has not ended.
//
// Thread contract: events arrive on the synchronisation thread; the readers run on the main
// thread. mutex_ guards every field.
class PassSummaryListener : public ZEV::IFileSynchronizationStatusListener {
 public:
  struct Summary {
    int uploads = 0;
    int downloads = 0;
    int conflicts = 0;
    int errors = 0;
    int passesEnded = 0;
    bool lastPassCompleted = false;
    std::string lastFailure;  // the first failure of the last ended pass
  };

  // Run on the synchronisation thread as a pass starts and after it has ended (set before the
  // passes start).
  std::function<void()> onPassStarted;
  std::function<void()> onPassEnded;

  Summary Read() const;
  // The summary as it stood when the first pass ended; false while none has. The controller
  // may start another pass before the program stops it, and that pass ends cancelled: it must
  // not stand for the pass the program ran.
  bool ReadFirstPass(Summary& summary) const;
  // The line the program prints: "uploads=N downloads=N conflicts=N errors=N".
  static std::string Line(const Summary& summary);

  void OnSynchronizationStart(bool) override;
  void OnSynchronizationComplete() override;
  void OnAuthenticationFailure() override;
  void OnSynchronizationAbort(const std::exception& e) override;
  void OnSynchronizationCancelled() override;
  void OnInternetConnectionFailure() override;
  void OnInternetTimeoutException() override;

  void AfterUploadFile(FolderPtr, FilePtr file, bool) override;
  void AfterDownloadFile(FolderPtr, FilePtr file, bool) override;
  void AfterRedownloadFile(FolderPtr, FilePtr file) override;
  void OnFileCorrelated(FolderPtr, FilePtr file, bool) override;

  void UploadFileError(FolderPtr, FilePtr, bool, const std::exception& e) override;
  void DownloadFileError(FolderPtr, FilePtr, bool, const std::exception& e) override;
  void RedownloadFileError(FolderPtr, FilePtr, bool, const std::exception& e) override;
  void SetLocalContentFileError(FolderPtr, FilePtr, bool, const std::exception& e) override;
  void DeleteFileError(FolderPtr, FilePtr, ZEV::ESynchronizationDirection,
                       const std::exception& e) override;
  void RenameFileError(FolderPtr, FilePtr, ZEV::ESynchronizationDirection,
                       const std::exception& e) override;
  void RemoveLocalFileError(FolderPtr, FilePtr, const std::exception& e) override;
  void LocalFileSetParentError(FolderPtr, FilePtr, const std::exception& e) override;
  void MoveFileError(FolderPtr, FilePtr, ZEV::ESynchronizationDirection,
                     const std::exception& e) override;
  void MoveFileBackError(FolderPtr, FilePtr, ZEV::ESynchronizationDirection,
                         const std::exception& e) override;
  void SetCapabilitesFileError(FolderPtr, FilePtr, ZEV::ESynchronizationDirection,
                               const std::exception& e) override;
  void SetSizeFolderError(FolderPtr, ZEV::ESynchronizationDirection,
                          const std::exception& e) override;
  void CommitFolderSelectedError(FolderPtr, const std::exception& e) override;
  void SetReadOnlyFolderError(FolderPtr, ZEV::ESynchronizationDirection,
                              const std::exception& e) override;
  void SetTypeFolderError(FolderPtr, ZEV::ESynchronizationDirection,
                          const std::exception& e) override;
  void SetShareFlagFolderError(FolderPtr, ZEV::ESynchronizationDirection,
                               const std::exception& e) override;
  void CreateFolderError(FolderPtr, FolderPtr, ZEV::ESynchronizationDirection,
                         const std::exception& e) override;
  void SetNewFolderError(FolderPtr, FolderPtr, const std::exception& e) override;
  void PutFolderError(FolderPtr, FolderPtr, ZEV::ESynchronizationDirection,
                      const std::exception& e) override;
  void DeleteFolderError(FolderPtr, ZEV::ESynchronizationDirection,
                         const std::exception& e) override;
  void RemoveFolderError(FolderPtr, ZEV::ESynchronizationDirection,
                         const std::exception& e) override;
  void RenameFolderError(FolderPtr, ZEV::ESynchronizationDirection,
                         const std::exception& e) override;
  void SetLocalContentFolderError(FolderPtr, ZEV::ESynchronizationDirection,
                                  const std::exception& e) override;
  void MoveFolderError(FolderPtr, FolderPtr, ZEV::ESynchronizationDirection,
                       const std::exception& e) override;
  void MoveFolderBackError(FolderPtr, FolderPtr, ZEV::ESynchronizationDirection,
                           const std::exception& e) override;

 private:
  void OperationFailed(const char* operation, const std::exception& e);
  void PassEnded(bool completed, const std::string& failure);
  void NoteConflict(const FilePtr& file);
  void NoteDownload(const FilePtr& file);

  mutable std::mutex mutex_;
  Summary summary_;
  Summary firstPass_;  // summary_ when passesEnded first became 1
  std::string passFailure_;
  std::set<std::wstring> conflicted_;  // file IDs already counted as conflicts
  std::set<std::wstring> downloaded_;  // server file IDs and sizes already counted
};

}  // namespace ZEVE2E
