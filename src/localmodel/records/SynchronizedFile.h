#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include <boost/shared_ptr.hpp>

#include "localdb/records/FileInformation.h"
#include "localmodel/records/FileCheckpoint.h"
#include "localmodel/records/FileSynchronizationAction.h"

namespace ZEV {

// The per-pass record of one file: the local and the server checkpoint and the
// actions (EFileSynchronizationAction bits) decided for it. After each
// successful action the file synchronisation calls the matching completion
// operation, which moves the checkpoints forward so that the new Last states
// can be stored.
//
// Completion operations that copy a state require it: when it is absent they
// log an Error line, leave the record unchanged and throw
// ZEV::ApplicationException.
//
// Not thread-safe: a record is used by the synchronisation thread only.
class SynchronizedFile {
 public:
  SynchronizedFile() = default;
  SynchronizedFile(const SynchronizedFile&) = default;
  SynchronizedFile& operator=(const SynchronizedFile&) = default;
  virtual ~SynchronizedFile() = default;

  // When both have a local Current state, their local FileIDs decide alone;
  // otherwise, when both have a remote Current state, the remote FileIDs.
  virtual bool IsSameFile(const SynchronizedFile& other) const;
  // Empties all four states and the action bits.
  virtual void Clear();
  // All four states absent; the action bits are not consulted.
  virtual bool IsClear() const;
  // Local Current's flag, else local Last's, else false.
  virtual bool IsLocalContent() const;
  // Name of the first present state: local Current, local Last, remote
  // Current, remote Last; empty when none is present.
  virtual std::wstring GetFileName() const;

  virtual void OnRemoveFileComplete();
  virtual void OnSetLocalContentFileSyncableComplete();
  // The new remote Last carries the local name and keeps the earlier remote
  // Last's FolderID when there was one.
  virtual void OnUploadComplete(const std::wstring& localName, const FileInformation& serverFile);
  // Requires local Current and remote Last.
  virtual void OnMoveLocalContentComplete(const std::wstring& folderID);
  virtual void OnRedownloadComplete(const std::wstring& serverName,
                                    const FileInformation& localFile);
  virtual void OnDownloadComplete(const std::wstring& serverName, const FileInformation& localFile);
  // A local-content file makes the server side read as unchanged.
  virtual void CheckForLocalContent();
  // Both remote states get a copy of the file with a fresh FileID and the
  // given FolderID.
  virtual void OnFileSetLocalContentComplete(const FileInformation& localFile,
                                             const std::wstring& folderID);
  // Applies the capabilities to remote Last, remote Current and local Current
  // where present; local Last is kept.
  virtual void OnLocalFileSetCapabilitiesComplete(const FileInformation& localFile,
                                                  std::uint32_t capabilities);
  // Both sides hold the same content. Requires local Current and remote
  // Current. Local Last becomes local Current; remote Last becomes remote
  // Current but keeps the earlier remote Last's name and folder when there was
  // one, so a rename or move the server made is still to be carried out.
  virtual void OnContentCorrelated();
  // Requires local Last, remote Last and remote Current.
  virtual void OnLocalRenameComplete(const std::wstring& name, const FileInformation& localFile);
  // Requires remote Last, local Last and local Current.
  virtual void OnRemoteRenameComplete(const std::wstring& localName,
                                      const FileInformation& serverFile);
  virtual void OnLocalSetParentComplete(const FileInformation& localFile);
  virtual void OnLocalMoveBackComplete(const FileInformation& localFile);
  // Requires local Last, remote Last and remote Current.
  virtual void OnLocalMoveComplete(const FileInformation& localFile);
  // Requires remote Last, local Last and local Current.
  virtual void OnRemoteMoveComplete(const FileInformation& serverFile);

  // " Local" + local record + " ", or " UNKNOWN ", then "Remote" + remote
  // record, or " UNKNOWN "; each side shows Current, else Last.
  std::wstring LogInfo() const;
  // LogInfo() followed by GetSyncActionsStr(SyncActions).
  std::wstring LogSyncActions() const;
  // " SyncActions=[" + the name and a blank of each set bit in ascending
  // order (or "FSA_TakeNoFileAction " for none) + "]". Unknown bits print
  // nothing.
  static std::wstring GetSyncActionsStr(std::uint64_t actions);

  FileCheckpoint Local;
  FileCheckpoint Remote;
  std::uint64_t SyncActions = 0;

 private:
  enum RequiredState : unsigned {
    kLocalLast = 1,
    kLocalCurrent = 2,
    kRemoteLast = 4,
    kRemoteCurrent = 8,
  };
  // Logs and throws unless every state in `required` is present.
  void RequireStates(const wchar_t* operation, unsigned required) const;
};

// A multi-line dump for log lines: a line end, then "\t SyncFile: " with
// LogInfo(), the four states in the full record log form, and the actions,
// each line ended (and flushed) by std::endl.
std::wostream& operator<<(std::wostream& out, const boost::shared_ptr<SynchronizedFile>& file);

}  // namespace ZEV
