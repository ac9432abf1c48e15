/*
 * Overlays the states of one record on another: where both hold the same state, the source's wins.
 */
#include "filesync/FileRecordMerge.h"

namespace ZEV {

namespace {

void MergeCheckpoint(FileCheckpoint& target, const FileCheckpoint& source) {
  if (const FileInformation* current = source.GetCurrentFile()) {
    target.SetCurrentFile(current);
  }
  if (const FileInformation* last = source.GetLastFile()) {
    target.SetLastFile(last);
  }
}

}  // namespace

boost::shared_ptr<SynchronizedFile> MergeFiles(boost::shared_ptr<SynchronizedFile> target,
                                               const boost::shared_ptr<SynchronizedFile>& source) {
  // Merging a record into itself changes nothing.
  if (target != source) {
    // If the target's local side has just a last state and the source's just a current one, the
    // target ends with both.
    MergeCheckpoint(target->Local, source->Local);
    MergeCheckpoint(target->Remote, source->Remote);
  }
  return target;
}

}  // namespace ZEV
