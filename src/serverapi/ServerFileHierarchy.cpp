/*
 * Answers questions about the server's folder tree from a local mirror database and passes each
 * change on to FileManager. Two connections to the same database are in play: reads go through
 * MirrorDatabase here, writes through the manager's own. A change becomes visible to later reads
 * once the manager has recorded the server's answer, so callers should carry on with the returned
 * record rather than the one they passed in. What reads return is as fresh as the last Update plus
 * the changes made through this object since.
 */
#include "serverapi/ServerFileHierarchy.h"

#include "foundation/Exceptions.h"
#include "foundation/FileSystemPaths.h"
#include "foundation/TextUtils.h"
#include "localdb/RecordPropertyNames.h"
#include "serverapi/IWorkspaceSession.h"

namespace ZEV {

// Members are initialised in the order the class declares them, so FileManager copies the session
// before OwningSession takes it by move. Declaring OwningSession first would hand the manager an
// empty pointer.
ServerFileHierarchy::ServerFileHierarchy(const std::wstring& databasePath,
                                         boost::shared_ptr<IWorkspaceSession> session)
    : FileManager(databasePath, session),
      OwningSession(std::move(session)),
      MirrorDatabase(databasePath),
      DatabasePath(databasePath) {}

// Without the change list the mirror is rebuilt from a full snapshot, and this is the path that
// can set the rewound mark. With it, the changes since the stored revision are applied, though an
// empty stored revision still leads to a full snapshot.
bool ServerFileHierarchy::Update(IAbortOperationCheck* abortCheck, bool useChangeList) {
  return FileManager.Update(abortCheck, useChangeList);
}

bool ServerFileHierarchy::IsWorkspaceRewound() { return MirrorDatabase.IsWorkspaceRewound(); }

void ServerFileHierarchy::SetWorkspaceRewound(bool rewound) {
  FileManager.SetWorkspaceRewound(rewound);
}

bool ServerFileHierarchy::GetServerFile(const std::wstring& fileID, FileInformation& out) {
  return MirrorDatabase.GetFileInformation(fileID, out);
}

bool ServerFileHierarchy::HoldsServerFolder(const std::wstring& folderID) {
  FolderInformation folder;
  return MirrorDatabase.GetFolderInformation(folderID, folder);
}

FolderInformation ServerFileHierarchy::GetTopLevelFolder() {
  FolderInformation root;
  MirrorDatabase.GetRootFolderInformation(root);
  return root;
}

void ServerFileHierarchy::GetSubfolders(const FolderInformation& folder,
                                        std::vector<FolderInformation>& subfolders) {
  MirrorDatabase.GetChildFolders(folder.GetFolderID(), subfolders);
}

// Files and folders share one set of names: a folder "Docs" makes "docs" unavailable for a file
// too. The folders are not read once a file has matched.
bool ServerFileHierarchy::IsUniqueName(const FolderInformation& parent, const std::wstring& name) {
  return IsUniqueFileName(parent, name) && IsUniqueFolderName(parent, name);
}

bool ServerFileHierarchy::IsValidName(const std::wstring& name) {
  return ZEVFS::IsValidFileName(name);
}

std::wstring ServerFileHierarchy::SanitizeName(const std::wstring& name) {
  return ZEVFS::SanitizeFileName(name);
}

FolderInformation ServerFileHierarchy::CreateFolder(const FolderInformation& parent,
                                                    const std::wstring& name) {
  return FileManager.FolderCreate(parent, name);
}

// May throw ServerFileConflictException before any delete request is sent: if the mirror has a
// file below the folder at content version 5 and the refreshed changes report 6, the folder stays
// on both sides.
void ServerFileHierarchy::DeleteFolder(const FolderInformation& folder) {
  FileManager.FolderDelete(folder);
}

FolderInformation ServerFileHierarchy::RenameFolder(const FolderInformation& folder,
                                                    const std::wstring& newName) {
  return FileManager.FolderRename(folder, newName);
}

FolderInformation ServerFileHierarchy::MoveFolder(const FolderInformation& folder,
                                                  const FolderInformation& newParent) {
  return FileManager.FolderMove(folder, newParent);
}

void ServerFileHierarchy::GetFiles(const FolderInformation& folder,
                                   std::vector<FileInformation>& files) {
  MirrorDatabase.GetFilesInFolder(folder.GetFolderID(), files);
}

FileInformation ServerFileHierarchy::UpdateFile(const FileInformation& /*file*/,
                                                IInputStream* /*input*/,
                                                unsigned long long /*size*/,
                                                IProgressListener* /*progress*/) {
  throw MethodNotSupportedException();
}

FileInformation ServerFileHierarchy::CreateNewFile(
    const FolderInformation& /*folder*/, const std::wstring& /*name*/,
    const std::wstring& /*universalID*/, IInputStream* /*input*/, unsigned long long /*size*/,
    ZEV_TIMESTAMP /*creationTime*/, ZEV_TIMESTAMP /*modificationTime*/,
    IProgressListener* /*progress*/) {
  throw MethodNotSupportedException();
}

FileInformation ServerFileHierarchy::Rename(const FileInformation& file,
                                            const std::wstring& newName) {
  return FileManager.FileRename(file, newName);
}

FileInformation ServerFileHierarchy::Move(const FileInformation& file,
                                          const FolderInformation& newFolder) {
  return FileManager.FileMove(file, newFolder);
}

// Returns normally when the file is already gone, including when the server answers 404, so
// repeating a delete is harmless. A differing content version on the server throws
// ServerFileConflictException instead.
void ServerFileHierarchy::Delete(const FileInformation& file) { FileManager.FileDelete(file); }

FileInformation ServerFileHierarchy::SetCapabilities(const FileInformation& file,
                                                     std::uint32_t /*capabilities*/) {
  return file;
}

bool ServerFileHierarchy::IsFileBusy(const FileInformation& /*file*/) { return false; }

// Looked up by file ID, so the hash describes the revision the mirror holds, which may differ from
// the one in the record passed in.
std::wstring ServerFileHierarchy::GetFileMD5Hash(const FileInformation& file) {
  FileInformation mirrored;
  if (!MirrorDatabase.GetFileInformation(file.GetFileID(), mirrored)) {
    return std::wstring();
  }
  return mirrored.GetExtendedProperty(MD5HASH_PROPERTY);
}

// The listener is not kept, so removing one has nothing to undo.
void ServerFileHierarchy::AddFileChangeListener(IFileHierarchyChangeListener* /*listener*/) {}

void ServerFileHierarchy::RemoveFileChangeListener(IFileHierarchyChangeListener* /*listener*/) {}

bool ServerFileHierarchy::GetFileInformation(const FolderInformation& folder,
                                             const std::wstring& name, FileInformation& out) {
  return MirrorDatabase.GetFileInformation(folder, name, out);
}

// An item counts against itself: asking for "A.txt" in a folder that holds "a.txt" gives false,
// even when the caller means to rename that very file. A folder without files gives true.
bool ServerFileHierarchy::IsUniqueFileName(const FolderInformation& folder,
                                           const std::wstring& name) {
  std::vector<FileInformation> files;
  MirrorDatabase.GetFilesInFolder(folder.GetFolderID(), files);
  for (const FileInformation& file : files) {
    if (CaseInsensitiveCompare(file.GetFileName(), name) == 0) {
      return false;
    }
  }
  return true;
}

bool ServerFileHierarchy::IsUniqueFolderName(const FolderInformation& folder,
                                             const std::wstring& name) {
  std::vector<FolderInformation> folders;
  MirrorDatabase.GetChildFolders(folder.GetFolderID(), folders);
  for (const FolderInformation& child : folders) {
    if (CaseInsensitiveCompare(child.GetFolderName(), name) == 0) {
      return false;
    }
  }
  return true;
}

}  // namespace ZEV
