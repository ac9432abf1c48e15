#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "localdb/records/FolderInformation.h"
#include "localmodel/records/FolderCheckpoint.h"
#include "localmodel/records/FolderSynchronizationAction.h"
#include "localmodel/records/SynchronizedFile.h"

namespace ZEV {

class SynchronizedFolder;

// The records from the root of a pass's tree down to the folder being worked
// on. Walks append a child before they descend and remove it afterwards, and
// skip a child that already stands on the path: a folder moved on one side is
// one record held by its old and its new parent, so the tree may meet a record
// twice and, when two folders swapped places, even hold a cycle.
typedef std::vector<boost::shared_ptr<SynchronizedFolder>> FolderPath;

// The per-pass record of one folder: the local and the server checkpoint
// (each the state as last synchronised and as found now), the folder action
// bits (EFolderSynchronizationAction) decided for it, the outcome flags of the
// pass, its child records and its file records.
//
// After each successful folder operation the folder synchronisation calls the
// matching completion update, which rolls the affected states forward so that
// the decision made again right after the operation no longer sees the change
// it carried out. Updates that copy or rename a state require it: when one is
// absent they log an Error line, leave the record unchanged and throw
// ZEV::ApplicationException. The selection and metadata updates skip absent
// states instead.
//
// Not thread-safe: records are touched only by the synchronisation thread of
// the running pass; status listeners read them during the event call.
class SynchronizedFolder {
 public:
  SynchronizedFolder() = default;
  SynchronizedFolder(const SynchronizedFolder&) = default;
  SynchronizedFolder& operator=(const SynchronizedFolder&) = default;
  virtual ~SynchronizedFolder() = default;

  // When both have a local Current state, their local FolderIDs decide alone;
  // otherwise, when both have a remote Current state, the remote FolderIDs.
  virtual bool IsSameFolder(const SynchronizedFolder& other) const;
  // Empties the four states, the bits, ContainsChanges and Subfolders; Files,
  // IsRootFolder, SyncSucceeded, CreateFailed and InMoveLoop keep their values.
  virtual void Clear();
  // All four states absent.
  virtual bool IsClear() const;
  // Name of the first present state: local Current, local Last, remote
  // Current, remote Last; empty when none is present.
  virtual std::wstring GetFolderName() const;
  // The server folder exists and is read-only.
  virtual bool IsReadOnly() const;
  // The local folder exists and is "parentshared" or "toplevelshared".
  virtual bool IsShared() const;
  // A file record reports local content, else a child record is local
  // content or holds some below it. Files are looked at before subfolders; a
  // record met again below itself is not searched twice.
  virtual bool ContainsLocalContent() const;
  // Local Current's flag, else local Last's, else false.
  virtual bool IsLocalContent() const;

  virtual void OnSetLocalContentFolderSyncableComplete();
  virtual void OnLocalFolderRemoveComplete();
  virtual void OnCoerseFolderToSelectiveSyncComplete(const FolderInformation& info);
  virtual void OnCoerseLocalFolderComplete(const FolderInformation& info);
  // Requires remote Last.
  virtual void OnPutLocalFolderComplete(const FolderInformation& info);
  virtual void OnRemoveLocalFolderComplete(const FolderInformation& info);
  virtual void OnLocalFolderCommitComplete(const FolderInformation& info);
  virtual void OnLocalFolderSetSizeComplete(const std::wstring& size, const std::wstring& totalSize,
                                            const FolderInformation& info);
  virtual void OnLocalFolderSetReadOnlyComplete(bool readOnly, const FolderInformation& info);
  virtual void OnLocalFolderSetTypeComplete(const std::wstring& type,
                                            const std::wstring& workspaceID,
                                            const FolderInformation& info);
  virtual void OnLocalFolderSetShareComplete(const std::wstring& sharedFlags,
                                             const std::wstring& workspaceID,
                                             const FolderInformation& info);
  // Requires local Last, remote Last and remote Current.
  virtual void OnLocalRenameComplete(const std::wstring& name, const FolderInformation& info);
  // A local-content folder must not read as deleted on the server: its remote
  // Current becomes a copy of its remote Last.
  virtual void CheckForLocalContent();
  // Requires local Current and remote Last.
  virtual void OnMoveLocalContentComplete(const std::wstring& parentID);
  // Both remote states become a copy of info with a fresh FolderID and the
  // given parent.
  virtual void OnFolderSetLocalContentComplete(const FolderInformation& info,
                                               const std::wstring& parentID);
  // Requires local Last, local Current and remote Last.
  virtual void OnRemoteRenameComplete(const std::wstring& name, const FolderInformation& info);
  virtual void OnLocalMoveBackComplete(const FolderInformation& info);
  // Requires local Last, remote Last and remote Current.
  virtual void OnLocalMoveComplete(const FolderInformation& info);
  // Requires local Last, local Current and remote Last.
  virtual void OnRemoteMoveComplete(const FolderInformation& info);
  virtual void OnSetNewFolderComplete(const std::wstring& name, const FolderInformation& info);
  // Requires remote Current.
  virtual void OnLocalCreateComplete(const std::wstring& name, const FolderInformation& info);
  // Requires local Current.
  virtual void OnRemoteCreateComplete(const std::wstring& name, const FolderInformation& info);

  // " Local" + local record + " ", or " UNKNOWN ", then "Remote" + remote
  // record, or " UNKNOWN "; each side shows Current, else Last.
  std::wstring LogInfo() const;
  // LogInfo() immediately followed by GetSyncActionsStr(SyncActions).
  std::wstring LogSyncActions() const;
  // "SyncActions=[" + the name and a blank of each set bit in increasing
  // order (or "FSA_TakeNoFolderAction " for none) + "]". Unknown bits print
  // nothing.
  static std::wstring GetSyncActionsStr(std::uint64_t actions);

  FolderCheckpoint LocalCheckpoint;
  FolderCheckpoint RemoteCheckpoint;
  bool IsRootFolder = false;
  std::uint64_t SyncActions = 0;
  // Set by the file half of the pass: a file of this folder or below has
  // changes other than deletions.
  bool ContainsChanges = false;
  // Cleared when an operation on this folder or below failed; only folders
  // that keep it are finalised.
  bool SyncSucceeded = true;
  // The folder could not be made; the file half of the pass skips it.
  bool CreateFailed = false;
  // The moves of the two sides put the folder inside itself (each side moved one folder into
  // the other): neither move can be carried out, so its states are never finalised.
  bool InMoveLoop = false;
  std::vector<boost::shared_ptr<SynchronizedFolder>> Subfolders;
  std::vector<boost::shared_ptr<SynchronizedFile>> Files;

 private:
  enum RequiredState : unsigned {
    kLocalLast = 1,
    kLocalCurrent = 2,
    kRemoteLast = 4,
    kRemoteCurrent = 8,
  };
  // Logs and throws unless every state in `required` is present.
  void RequireStates(const wchar_t* operation, unsigned required) const;
  // Set while ContainsLocalContent searches below this record.
  mutable bool mSearchingForLocalContent = false;
};

// A multi-line dump for log lines: a line end, then "\t SyncFolder: " with
// LogInfo(), the four states in the full record log form, and a tab with the
// actions, each line ended by std::endl. "NULL " for an empty pointer.
std::wostream& operator<<(std::wostream& out, const boost::shared_ptr<SynchronizedFolder>& folder);

}  // namespace ZEV
