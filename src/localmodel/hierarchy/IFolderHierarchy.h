#pragma once

#include <set>
#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/IAbortOperationCheck.h"
#include "localdb/records/FileInformation.h"
#include "localdb/records/FolderInformation.h"

namespace ZEV {

// The folder side of one synchronisation side (local disk or server mirror),
// as the folder synchronisation sees it. Records travel by value: an
// operation that changes a folder returns the folder's new record.
//
// The operations from SetFolderLocalContent on have default bodies that throw
// MethodNotSupportedException without touching their arguments: they record
// local-view state that only the local side keeps. The interfaces add no
// locking; implementations state their own thread contracts.
class IFolderHierarchy {
 public:
  virtual ~IFolderHierarchy() = default;

  // Brings the model up to date with its store. The flag lets the server side
  // use the change list instead of a full snapshot; the local side ignores it.
  virtual bool Update(IAbortOperationCheck* abortCheck, bool useChangeList) = 0;
  virtual FolderInformation GetTopLevelFolder() = 0;
  virtual void GetSubfolders(const FolderInformation& folder,
                             std::vector<FolderInformation>& subfolders) = 0;
  virtual bool IsUniqueName(const FolderInformation& parent, const std::wstring& name) = 0;
  virtual bool IsValidName(const std::wstring& name) = 0;
  virtual std::wstring SanitizeName(const std::wstring& name) = 0;
  virtual FolderInformation CreateFolder(const FolderInformation& parent,
                                         const std::wstring& name) = 0;
  virtual void DeleteFolder(const FolderInformation& folder) = 0;
  virtual FolderInformation RenameFolder(const FolderInformation& folder,
                                         const std::wstring& newName) = 0;
  virtual FolderInformation MoveFolder(const FolderInformation& folder,
                                       const FolderInformation& newParent) = 0;

  // The folders that the last Update set leaving this side: a deselection the
  // user scheduled, taken in after that Update looked for deletes. A side
  // that keeps no selection sets none.
  virtual std::set<std::wstring> GetFoldersSetLeavingByLastUpdate() { return {}; }

  virtual FolderInformation SetFolderLocalContent(const FolderInformation& /*folder*/,
                                                  bool /*localContent*/) {
    throw MethodNotSupportedException();
  }
  virtual FolderInformation GetFolderInformationByID(const std::wstring& /*folderID*/) {
    throw MethodNotSupportedException();
  }
  // Records "FOLDERSIZE" and "FOLDERTOTALSIZE".
  virtual FolderInformation SetFolderSize(const FolderInformation& /*folder*/,
                                          const std::wstring& /*size*/,
                                          const std::wstring& /*totalSize*/) {
    throw MethodNotSupportedException();
  }
  // Records "FOLDERTYPE" and "WSID".
  virtual FolderInformation SetFolderType(const FolderInformation& /*folder*/,
                                          const std::wstring& /*type*/,
                                          const std::wstring& /*owningWorkspace*/) {
    throw MethodNotSupportedException();
  }
  // Records "SHAREDFLAGS" and "WSID".
  virtual FolderInformation SetFolderShareFlag(const FolderInformation& /*folder*/,
                                               const std::wstring& /*sharedFlag*/,
                                               const std::wstring& /*owningWorkspace*/) {
    throw MethodNotSupportedException();
  }
  virtual FolderInformation SetFolderReadOnly(const FolderInformation& /*folder*/,
                                              bool /*readOnly*/) {
    throw MethodNotSupportedException();
  }
  // Whether the folder stands on this side's disk at its recorded place, under its own ID. A
  // folder chosen again can stand there before its choice is committed: an earlier pass put it
  // back and could not commit the choice yet. A side without a disk holds none.
  virtual bool IsFolderOnDisk(const FolderInformation& /*folder*/) { return false; }
  // Puts a folder of the other side into this side (selective sync).
  virtual FolderInformation PutFolder(const FolderInformation& /*parent*/,
                                      const FolderInformation& /*folder*/) {
    throw MethodNotSupportedException();
  }
  // Removes a folder from this side without deleting it on the other.
  virtual FolderInformation RemoveFolder(const FolderInformation& /*parent*/,
                                         const FolderInformation& /*folder*/) {
    throw MethodNotSupportedException();
  }
  virtual FolderInformation SetFolderName(const FolderInformation& /*folder*/,
                                          const std::wstring& /*name*/) {
    throw MethodNotSupportedException();
  }
  virtual FolderInformation SetFolderParent(const FolderInformation& /*folder*/,
                                            const FolderInformation& /*parent*/) {
    throw MethodNotSupportedException();
  }
  virtual FolderInformation SetNewFolder(const FolderInformation& /*parent*/,
                                         const std::wstring& /*name*/) {
    throw MethodNotSupportedException();
  }
  virtual void SetFolderDeleted(const FolderInformation& /*folder*/) {
    throw MethodNotSupportedException();
  }
  // Records a folder gone from this side as one removed from it (selective
  // sync): its row, not selected, under parent and under the folder's own ID,
  // and rows without content for the files, under their own IDs, so that
  // their pairings with the other side hold. Files recorded elsewhere are left
  // alone. Throws LocalFileConflictException, writing nothing, when the
  // folder's name is taken there or its ID is recorded.
  virtual FolderInformation SetFolderRemoved(const FolderInformation& /*parent*/,
                                             const FolderInformation& /*folder*/,
                                             const std::vector<FileInformation>& /*files*/) {
    throw MethodNotSupportedException();
  }
  virtual FolderInformation CoerseFolderToNotSelectiveSync(const FolderInformation& /*folder*/) {
    throw MethodNotSupportedException();
  }
  virtual FolderInformation CoerseFolderToSelectiveSync(const FolderInformation& /*folder*/) {
    throw MethodNotSupportedException();
  }
  virtual FolderInformation CommitFolderSelected(const FolderInformation& /*folder*/) {
    throw MethodNotSupportedException();
  }
  virtual void ForgetFolderAndChildren(const FolderInformation& /*folder*/) {
    throw MethodNotSupportedException();
  }
};

}  // namespace ZEV
