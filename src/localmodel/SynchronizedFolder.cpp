/*
 * Answers a folder's name and flags from whichever checkpoint states are present, so a folder
 * missing on one side can still be described.
 */
#include "localmodel/SynchronizedFolder.h"

namespace ZEV {

std::wstring SynchronizedFolder::GetFolderName() const {
  for (const FolderInformation* state :
       {LocalCheckpoint.GetCurrentFolder(), LocalCheckpoint.GetLastFolder(),
        RemoteCheckpoint.GetCurrentFolder(), RemoteCheckpoint.GetLastFolder()}) {
    if (state != nullptr) {
      return state->GetFolderName();
    }
  }
  return std::wstring();
}

bool SynchronizedFolder::IsReadOnly() const {
  const FolderInformation* remote = RemoteCheckpoint.GetCurrentFolder();
  // The last remote state is not asked: without a current one the answer is false, whatever the
  // folder was before.
  return remote != nullptr && remote->IsReadOnly();
}

bool SynchronizedFolder::IsLocalContent() const {
  // A current state decides alone, so its false is not overruled by an older true.
  if (const FolderInformation* current = LocalCheckpoint.GetCurrentFolder()) {
    return current->IsLocalContent();
  }
  const FolderInformation* last = LocalCheckpoint.GetLastFolder();
  return last != nullptr && last->IsLocalContent();
}

}  // namespace ZEV
