/*
 * Turns the events of a synchronization pass into queued notifications. Each file or folder
 * callback builds a text, a click action and a type, and hands them to NotificationManager through
 * Queue; callbacks that receive a direction report only changes going from the server to this
 * computer. Nothing is shown until the pass ends, when each of the four endings posts
 * ShowAllMessages to the main thread. Initialize has to supply the context before callbacks that
 * look up local paths, since these go through mContext. Whether a folder is shared is read from
 * the server's records, while paths for the click actions come from the local ones.
 */
#include "agent/notify/NotificationSynchronizationStatusListener.h"

#include "agent/notify/NotificationManager.h"
#include "agent/notify/NotificationMessages.h"
#include "agent/notify/NotificationWindowOnClickHandler.h"
#include "foundation/ICrossThreadMarshaller.h"
#include "localdb/records/FileInformation.h"
#include "localdb/records/FolderInformation.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "localmodel/records/SynchronizedFile.h"
#include "localmodel/records/SynchronizedFolder.h"
#include "serverapi/IFileSynchronizationContext.h"

namespace ZEV {
namespace {

using Handler = boost::shared_ptr<NotificationWindowOnClickHandler>;

// The server's view of a folder is shared: only then do its messages name the share.
bool IsShared(const FolderInformation* information) {
  // A missing server record counts as not shared, so the message falls back to the form that names
  // no share.
  return information != nullptr &&
         NotificationSynchronizationStatusListener::CheckForSharedFolder(*information);
}

bool HasTopParent(const FolderInformation* information) {
  // A parent ID of "0" marks a folder at the top level. Without a record the answer is false, and
  // callers combine it with IsRootFolder.
  return information != nullptr && information->GetParentFolderID() == L"0";
}

// Callbacks may run on any thread because they pass only queued types. Immediate or Alert would
// display on the calling thread, which the manager allows only on the main one.
void Queue(const std::wstring& text, Handler handler, NotificationType type) {
  NotificationManager::Instance()->AddMessage(text, handler, type);
}

}  // namespace

NotificationSynchronizationStatusListener::NotificationSynchronizationStatusListener()
    : mMarshaller(ICrossThreadMarshaller::CreateInstance()) {}

NotificationSynchronizationStatusListener::~NotificationSynchronizationStatusListener() = default;

void NotificationSynchronizationStatusListener::Initialize(ContextPtr context) {
  mContext = context;
}

void NotificationSynchronizationStatusListener::PostShowAllMessages() {
  // The flush touches the windows, so it is handed to the main thread instead of running on the
  // thread that reports the end of the pass.
  mMarshaller->CallInMainThread([] { NotificationManager::Instance()->ShowAllMessages(); });
}

void NotificationSynchronizationStatusListener::OnSynchronizationComplete() {
  PostShowAllMessages();
}

// Passes that fail, abort or are cancelled flush as well, so that changes completed before the end
// are still reported and do not linger into the next pass.
void NotificationSynchronizationStatusListener::OnAuthenticationFailure() {
  PostShowAllMessages();
}

void NotificationSynchronizationStatusListener::OnSynchronizationAbort(const std::exception&) {
  PostShowAllMessages();
}

void NotificationSynchronizationStatusListener::OnSynchronizationCancelled() {
  PostShowAllMessages();
}

bool NotificationSynchronizationStatusListener::CheckForSharedFolder(
    const FolderInformation& folder) {
  return folder.GetFolderType() == FolderInformation::Shared;
}

std::wstring NotificationSynchronizationStatusListener::GetFolderPath(
    const FolderInformation& folder) {
  return mContext->GetLocalFolders()->GetPathForFolder(folder);
}

// Cuts the local path at its last slash: "/home/box/Photos" gives "/home/box". A path without a
// slash comes back whole, and "/Photos" gives an empty string.
std::wstring NotificationSynchronizationStatusListener::GetParentFolder(
    const FolderInformation& folder) {
  const std::wstring path = GetFolderPath(folder);
  const std::wstring::size_type slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(0, slash);
}

// The counterpart of GetParentFolder: it keeps what follows the last slash, so "/home/box" gives
// "box". A path that ends in a slash gives an empty name.
std::wstring NotificationSynchronizationStatusListener::GetFolderNameFromPath(
    const std::wstring& path) {
  const std::wstring::size_type slash = path.rfind(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring NotificationSynchronizationStatusListener::GetFilePath(const FilePtr& file) {
  // Without a current local record the path is empty, and the notification is still queued with an
  // action built on that empty path.
  const FileInformation* local = file->Local.GetCurrentFile();
  return local != nullptr ? mContext->GetLocalFolders()->GetPathForFile(*local) : std::wstring();
}

void NotificationSynchronizationStatusListener::FileChangeComplete(const std::wstring& path,
                                                                   const std::wstring& fileName,
                                                                   const std::wstring& folderName,
                                                                   bool isNew, bool shared) {
  const Handler action(new OnNotificationClickOpenFile(path));
  // Text and type have to be chosen together: the text is shown when messages appear one by one,
  // but only the type is counted in a summary.
  if (isNew) {
    Queue(FileAddedMessage(fileName, folderName, shared), action, FileAdded);
  } else {
    Queue(FileModifiedMessage(fileName, folderName, shared), action, FileModified);
  }
}

// There is no direction to test here, because a download is a change from the server by nature.
// Sharing is taken from the containing folder.
void NotificationSynchronizationStatusListener::AfterDownloadFile(FolderPtr folder, FilePtr file,
                                                                  bool isNew) {
  FileChangeComplete(GetFilePath(file), file->GetFileName(), folder->GetFolderName(), isNew,
                     IsShared(folder->RemoteCheckpoint.GetCurrentFolder()));
}

void NotificationSynchronizationStatusListener::AfterDeleteFile(
    FolderPtr folder, FilePtr file, ESynchronizationDirection direction) {
  if (direction != kRemoteToLocal) {
    return;
  }
  const FolderInformation* local = folder->LocalCheckpoint.GetCurrentFolder();
  // The file itself is gone, so a click opens the folder that held it.
  const Handler action(new OnNotificationClickOpenFolder(local ? GetFolderPath(*local) : L""));
  Queue(FileDeletedMessage(file->GetFileName(), folder->GetFolderName(),
                           IsShared(folder->RemoteCheckpoint.GetCurrentFolder())),
        action, FileDeleted);
}

void NotificationSynchronizationStatusListener::AfterRenameFile(
    FolderPtr folder, FilePtr file, ESynchronizationDirection direction) {
  if (direction != kRemoteToLocal) {
    return;
  }
  const Handler action(new OnNotificationClickOpenFile(GetFilePath(file)));
  Queue(FileRenamedMessage(file->GetFileName(), folder->GetFolderName(),
                           IsShared(folder->RemoteCheckpoint.GetCurrentFolder())),
        action, FileRenamed);
}

void NotificationSynchronizationStatusListener::AfterCreateFolder(
    FolderPtr parent, FolderPtr folder, ESynchronizationDirection direction) {
  if (direction != kRemoteToLocal) {
    return;
  }
  const FolderInformation* local = folder->LocalCheckpoint.GetCurrentFolder();
  const Handler action(new OnNotificationClickOpenFolder(local ? GetFolderPath(*local) : L""));
  // The level comes from the parent, which is at hand here, while sharing is read from the new
  // folder's own server record.
  Queue(FolderAddedMessage(folder->GetFolderName(), parent->GetFolderName(),
                           parent->IsRootFolder,
                           IsShared(folder->RemoteCheckpoint.GetCurrentFolder())),
        action, FolderAdded);
}

// Runs before the folder is removed, while its local record can still supply the parent path. The
// deletion came from the server, so parent and sharing are read from the last server record, not
// the current one.
void NotificationSynchronizationStatusListener::BeforeDeleteFolder(
    FolderPtr folder, ESynchronizationDirection direction) {
  if (direction != kRemoteToLocal) {
    return;
  }
  const FolderInformation* serverLast = folder->RemoteCheckpoint.GetLastFolder();
  const bool shared = IsShared(serverLast);
  const FolderInformation* local = folder->LocalCheckpoint.GetCurrentFolder();
  // A folder without a local record is treated like one at the top level, because GetParentFolder
  // needs that record. The parent name can stay empty, as the top-level text does not use it.
  if (folder->IsRootFolder || HasTopParent(serverLast) || local == nullptr) {
    Queue(FolderDeletedMessage(folder->GetFolderName(), std::wstring(), true, shared),
          Handler(new OnNotificationClickOpenRootFolder), FolderDeleted);
    return;
  }
  // The path gives both the click target and the name: for "/home/box/Work/Old" a click opens
  // "/home/box/Work" and the text can name "Work". The deleted folder itself would be no use as a
  // target.
  const std::wstring parentPath = GetParentFolder(*local);
  Queue(FolderDeletedMessage(folder->GetFolderName(), GetFolderNameFromPath(parentPath), false,
                             shared),
        Handler(new OnNotificationClickOpenFolder(parentPath)), FolderDeleted);
}

void NotificationSynchronizationStatusListener::AfterRenameFolder(
    FolderPtr folder, ESynchronizationDirection direction) {
  if (direction != kRemoteToLocal) {
    return;
  }
  const FolderInformation* serverCurrent = folder->RemoteCheckpoint.GetCurrentFolder();
  const bool topLevel = folder->IsRootFolder || HasTopParent(serverCurrent);
  const FolderInformation* local = folder->LocalCheckpoint.GetCurrentFolder();
  // This callback receives no parent, so its name is derived from the folder's local path.
  const std::wstring parentPath = local ? GetParentFolder(*local) : std::wstring();
  const Handler action(new OnNotificationClickOpenFolder(local ? GetFolderPath(*local) : L""));
  Queue(FolderRenamedMessage(folder->GetFolderName(), GetFolderNameFromPath(parentPath), topLevel,
                             IsShared(serverCurrent)),
        action, FolderRenamed);
}

void NotificationSynchronizationStatusListener::AfterMoveFolder(
    FolderPtr parent, FolderPtr folder, ESynchronizationDirection direction) {
  if (direction != kRemoteToLocal) {
    return;
  }
  const FolderInformation* serverCurrent = folder->RemoteCheckpoint.GetCurrentFolder();
  const bool topLevel = folder->IsRootFolder || HasTopParent(serverCurrent);
  const FolderInformation* local = folder->LocalCheckpoint.GetCurrentFolder();
  const Handler action(new OnNotificationClickOpenFolder(local ? GetFolderPath(*local) : L""));
  // Sharing is read from the parent, not from the moved folder as in the rename callback, because
  // FolderMovedMessage describes the destination. A move into a share therefore names the share,
  // and one to an unshared top level names just Tarnwick.
  Queue(FolderMovedMessage(folder->GetFolderName(), parent->GetFolderName(), topLevel,
                           IsShared(parent->RemoteCheckpoint.GetCurrentFolder())),
        action, FolderMoved);
}

}  // namespace ZEV
