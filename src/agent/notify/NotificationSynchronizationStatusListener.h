#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "events/IFileSynchronizationStatusListener.h"

namespace ZEV {

class FolderInformation;
class ICrossThreadMarshaller;

// Turns what the server changed in the local workspace (direction remote to local, and every
// download) into queued notifications, and has them shown when a pass ends. A pass that ends
// by a lost connection or a time-out leaves them queued for the next one.
//
// Thread contract: events arrive on the synchronisation thread; the listener only queues
// messages (under the manager's lock) and posts the flush to the main thread.
class NotificationSynchronizationStatusListener : public IFileSynchronizationStatusListener {
 public:
  NotificationSynchronizationStatusListener();
  ~NotificationSynchronizationStatusListener() override;

  void Initialize(ContextPtr context) override;

  void OnSynchronizationComplete() override;
  void OnAuthenticationFailure() override;
  void OnSynchronizationAbort(const std::exception& error) override;
  void OnSynchronizationCancelled() override;

  void BeforeCreateFolder(FolderPtr, FolderPtr, ESynchronizationDirection) override {}
  void AfterCreateFolder(FolderPtr parent, FolderPtr folder,
                         ESynchronizationDirection direction) override;
  void BeforeDeleteFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void AfterRenameFolder(FolderPtr folder, ESynchronizationDirection direction) override;
  void AfterMoveFolder(FolderPtr parent, FolderPtr folder,
                       ESynchronizationDirection direction) override;
  void AfterDownloadFile(FolderPtr folder, FilePtr file, bool isNew) override;
  void AfterDeleteFile(FolderPtr folder, FilePtr file,
                       ESynchronizationDirection direction) override;
  void AfterRenameFile(FolderPtr folder, FilePtr file,
                       ESynchronizationDirection direction) override;

  static bool CheckForSharedFolder(const FolderInformation& folder);
  std::wstring GetFolderPath(const FolderInformation& folder);
  std::wstring GetParentFolder(const FolderInformation& folder);
  static std::wstring GetFolderNameFromPath(const std::wstring& path);
  void FileChangeComplete(const std::wstring& path, const std::wstring& fileName,
                          const std::wstring& folderName, bool isNew, bool shared);

 private:
  std::wstring GetFilePath(const FilePtr& file);
  void PostShowAllMessages();

  boost::shared_ptr<ICrossThreadMarshaller> mMarshaller;
  ContextPtr mContext;
};

}  // namespace ZEV
