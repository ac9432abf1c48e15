#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "localmodel/FolderCheckpoint.h"
#include "localmodel/SynchronizedFile.h"

namespace ZEV {

// The per-pass record of one folder: its state on each side (last
// synchronised and current), its place in the pass's folder tree and the
// records of its files. Folder analysis builds the tree; every folder status
// event carries a shared pointer to one record.
//
// Not thread-safe: a record is used by the synchronisation thread only, and
// listeners read it only during the event that hands it to them.
class SynchronizedFolder {
 public:
  SynchronizedFolder() = default;
  SynchronizedFolder(const SynchronizedFolder&) = default;
  SynchronizedFolder& operator=(const SynchronizedFolder&) = default;
  virtual ~SynchronizedFolder() = default;

  // Name of the first present state: local Current, local Last, remote
  // Current, remote Last; empty when none is present.
  virtual std::wstring GetFolderName() const;
  // The remote Current state is read-only; false without one.
  virtual bool IsReadOnly() const;
  // The local Current state's local-content flag, else the local Last
  // state's, else false.
  virtual bool IsLocalContent() const;

  FolderCheckpoint LocalCheckpoint;
  FolderCheckpoint RemoteCheckpoint;
  bool IsRootFolder = false;
  std::uint64_t SyncActions = 0;
  bool ContainsChanges = false;
  bool SyncSucceeded = true;
  bool CreateFailed = false;
  std::vector<boost::shared_ptr<SynchronizedFolder>> Subfolders;
  std::vector<boost::shared_ptr<SynchronizedFile>> Files;
};

}  // namespace ZEV
