#include "filesync/TransferLookahead.h"

#include <algorithm>

#include "foundation/Log.h"
#include "localmodel/records/FileSynchronizationAction.h"
#include "localmodel/records/SynchronizedFile.h"
#include "transfer/IFileTransferStrategy.h"

namespace ZEV {

namespace {

const std::uint64_t kDownloadActions = FSA_DownloadNewFile | FSA_DownloadModifiedFile |
                                       FSA_SelectiveSyncFileDownload | FSA_RedownloadFile;

}  // namespace

// A file moved between folders is one record in the Files of both folders;
// its move runs only in the folder that holds the side's Current state, the
// other folder only holds the move's source. A server-side move (local move
// or set-parent to carry out) is judged by the server side, a local move (a
// server move to carry out) by the local side. A file deleted here that the
// server changed and moved comes down again in the folder that now holds it
// on the server, not where it was deleted.
bool IsMoveSourceHalf(const SynchronizedFolder& folder, const SynchronizedFile& file) {
  if ((file.SyncActions & FSA_DownloadNewFile) != 0 && file.Local.GetCurrentFile() == nullptr) {
    const FolderInformation* remoteFolder = folder.RemoteCheckpoint.GetCurrentFolder();
    const FileInformation* remoteFile = file.Remote.GetCurrentFile();
    return remoteFolder != nullptr && remoteFile != nullptr &&
           remoteFile->GetFolderID() != remoteFolder->GetFolderID();
  }
  if ((file.SyncActions & (FSA_MoveLocalFile | FSA_SelectiveSyncFileSetParent)) != 0) {
    const FolderInformation* localFolder = folder.LocalCheckpoint.GetCurrentFolder();
    const FolderInformation* remoteFolder = folder.RemoteCheckpoint.GetCurrentFolder();
    const FileInformation* remoteFile = file.Remote.GetCurrentFile();
    return localFolder == nullptr || remoteFolder == nullptr || remoteFile == nullptr ||
           remoteFile->GetFolderID() != remoteFolder->GetFolderID();
  }
  if ((file.SyncActions & FSA_MoveRemoteFile) != 0) {
    const FolderInformation* localFolder = folder.LocalCheckpoint.GetCurrentFolder();
    const FileInformation* localFile = file.Local.GetCurrentFile();
    return localFolder == nullptr || localFile == nullptr ||
           localFile->GetFolderID() != localFolder->GetFolderID();
  }
  return false;
}

TransferLookahead::TransferLookahead(IFileTransferStrategy* strategy, const FolderPath& path)
    : strategy_(strategy) {
  if (strategy_ != nullptr && !path.empty()) {
    FolderPath walked = path;
    Plan(walked);
  }
}

TransferLookahead::~TransferLookahead() {
  if (strategy_ == nullptr) {
    return;
  }
  try {
    strategy_->DiscardPrefetches(walkedEverything_);
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"Could not give up the transfers made ahead: " << e);
  }
}

void TransferLookahead::Plan(FolderPath& path) {
  const boost::shared_ptr<SynchronizedFolder> folder = path.back();
  order_.push_back(folder);
  for (const boost::shared_ptr<SynchronizedFolder>& subfolder : folder->Subfolders) {
    if (subfolder->CreateFailed || std::find(path.begin(), path.end(), subfolder) != path.end()) {
      continue;
    }
    path.push_back(subfolder);
    Plan(path);
    path.pop_back();
  }
}

void TransferLookahead::Enter(const SynchronizedFolder& folder) {
  const std::size_t expected = started_ ? entered_ + 1 : 0;
  started_ = true;
  if (inOrder_ && expected < order_.size() && order_[expected].get() == &folder) {
    entered_ = expected;
    return;
  }
  if (inOrder_ && strategy_ != nullptr) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kSyncEngine,
                 L"The file walk left the order it was planned in; nothing more is offered ahead");
    strategy_->DiscardPrefetches(true);
  }
  inOrder_ = false;
}

void TransferLookahead::OfferFrom(std::size_t index) {
  if (strategy_ == nullptr || !inOrder_) {
    return;
  }
  if (nextFolder_ < entered_ || (nextFolder_ == entered_ && nextFile_ < index)) {
    nextFolder_ = entered_;
    nextFile_ = index;
  }
  while (nextFolder_ < order_.size()) {
    const SynchronizedFolder& folder = *order_[nextFolder_];
    if (nextFile_ >= folder.Files.size()) {
      ++nextFolder_;
      nextFile_ = 0;
      continue;
    }
    if (!Offer(folder, *folder.Files[nextFile_], nextFolder_)) {
      return;
    }
    ++nextFile_;
  }
}

void TransferLookahead::FolderDone() {
  if (strategy_ != nullptr && inOrder_) {
    strategy_->DiscardPrefetchesThrough(entered_);
  }
}

// As the record's actions stand. False when the strategy takes no more now.
bool TransferLookahead::Offer(const SynchronizedFolder& folder, const SynchronizedFile& file,
                              std::size_t group) {
  if (IsMoveSourceHalf(folder, file)) {
    return true;
  }
  const FileInformation* serverFile = file.Remote.GetCurrentFile();
  const bool onDisk = folder.LocalCheckpoint.IsSelectedForSync() ||
                      folder.LocalCheckpoint.IsScheduledForSelectiveSync();
  if ((file.SyncActions & kDownloadActions) != 0) {
    return serverFile == nullptr || !onDisk || strategy_->PrefetchDownload(*serverFile, group);
  }
  const FileInformation* localFile = file.Local.GetCurrentFile();
  const FolderInformation* serverFolder = folder.RemoteCheckpoint.GetCurrentFolder();
  if ((file.SyncActions & FSA_UploadNewFile) != 0 && localFile != nullptr &&
      serverFolder != nullptr) {
    // A plain new file: nothing the walk does before its turn turns its upload into another
    // action, so its server file may be made ahead too.
    return strategy_->PrefetchUpload(*localFile, serverFolder, nullptr,
                                     file.SyncActions == FSA_UploadNewFile, group);
  }
  if ((file.SyncActions & FSA_UploadModifiedFile) != 0 && localFile != nullptr &&
      serverFile != nullptr) {
    const FileInformation* serverLast = file.Remote.GetLastFile();
    if (file.SyncActions == FSA_UploadModifiedFile && serverLast != nullptr &&
        file.Local.GetLastFile() != nullptr && !file.Remote.IsModified()) {
      // A plain changed file whose server revision is still the one last synchronised: the
      // update may be finalised ahead too, over exactly the revision the upload replaces (the
      // one last synchronised, asked in the folder holding the file now). Should the server's
      // revision have moved on meanwhile, the server keeps the bytes as a file of its own,
      // which the upload meets as after its own finalise.
      FileInformation replaced = *serverLast;
      replaced.SetFolderID(serverFile->GetFolderID());
      return strategy_->PrefetchUpload(*localFile, nullptr, &replaced, true, group);
    }
    return strategy_->PrefetchUpload(*localFile, nullptr, serverFile, false, group);
  }
  return true;
}

}  // namespace ZEV
