/*
 * Joins the states of two folder records and makes folder copies under another version ID; the
 * analysis uses both while pairing folders.
 */
#include "foldersync/FolderRecordMerge.h"

namespace ZEV {

namespace {

void MergeCheckpoint(FolderCheckpoint& target, const FolderCheckpoint& source) {
  // Null means the source lacks this state: a source with only server states leaves the target's
  // local ones alone.
  if (const FolderInformation* last = source.GetLastFolder()) {
    target.SetLastFolder(last);
  }
  if (const FolderInformation* current = source.GetCurrentFolder()) {
    target.SetCurrentFolder(current);
  }
}

}  // namespace

boost::shared_ptr<SynchronizedFolder> MergeFolders(boost::shared_ptr<SynchronizedFolder> target,
                                                   boost::shared_ptr<SynchronizedFolder> source) {
  MergeCheckpoint(target->LocalCheckpoint, source->LocalCheckpoint);
  MergeCheckpoint(target->RemoteCheckpoint, source->RemoteCheckpoint);
  // The target was changed in place, so a parent or index already holding it sees the joined
  // states.
  return target;
}

FolderInformation FolderWithVersion(const FolderInformation& folder, const std::wstring& version) {
  FolderInformation copy(folder);
  copy.SetFolderVersionID(version);
  return copy;
}

}  // namespace ZEV
