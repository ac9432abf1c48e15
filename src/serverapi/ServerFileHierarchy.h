#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "localdb/SQLiteFileServerDatabase.h"
#include "localmodel/hierarchy/IFileHierarchy.h"
#include "localmodel/hierarchy/IServerRewindState.h"
#include "serverapi/ServerFileManager.h"

namespace ZEV {

class IWorkspaceSession;

// The server side of a synchronisation pass. Reads come from the server mirror (server.db),
// never from the network; every change goes to the server through ServerFileManager, which
// then records the answer in the mirror. The folder operations that only the local side keeps
// (selection, local content, flags) throw MethodNotSupportedException.
//
// Uploads (UpdateFile, CreateNewFile) belong to the transfer layer's upload calls, which the
// workspace API does not offer yet; until then they throw MethodNotSupportedException.
//
// Thread contract: one thread at a time. Reads use this object's own connection, writes the
// manager's, so a reader never sees half of an update.
class ServerFileHierarchy : public IFileHierarchy, public IServerRewindState {
 public:
  ServerFileHierarchy(const std::wstring& databasePath,
                      boost::shared_ptr<IWorkspaceSession> session);

  bool Update(IAbortOperationCheck* abortCheck, bool useChangeList) override;
  // The mirror, through this object's reading connection.
  std::vector<ITransactionalDatabase*> GetRecordDatabases() override { return {&MirrorDatabase}; }
  bool IsWorkspaceRewound() override;
  void SetWorkspaceRewound(bool rewound) override;
  bool GetServerFile(const std::wstring& fileID, FileInformation& out) override;
  bool HoldsServerFolder(const std::wstring& folderID) override;
  FolderInformation GetTopLevelFolder() override;
  void GetSubfolders(const FolderInformation& folder,
                     std::vector<FolderInformation>& subfolders) override;
  bool IsUniqueName(const FolderInformation& parent, const std::wstring& name) override;
  bool IsValidName(const std::wstring& name) override;
  std::wstring SanitizeName(const std::wstring& name) override;
  FolderInformation CreateFolder(const FolderInformation& parent,
                                 const std::wstring& name) override;
  void DeleteFolder(const FolderInformation& folder) override;
  FolderInformation RenameFolder(const FolderInformation& folder,
                                 const std::wstring& newName) override;
  FolderInformation MoveFolder(const FolderInformation& folder,
                               const FolderInformation& newParent) override;

  void GetFiles(const FolderInformation& folder, std::vector<FileInformation>& files) override;
  FileInformation UpdateFile(const FileInformation& file, IInputStream* input,
                             unsigned long long size, IProgressListener* progress) override;
  FileInformation CreateNewFile(const FolderInformation& folder, const std::wstring& name,
                                const std::wstring& universalID, IInputStream* input,
                                unsigned long long size, ZEV_TIMESTAMP creationTime,
                                ZEV_TIMESTAMP modificationTime,
                                IProgressListener* progress) override;
  FileInformation Rename(const FileInformation& file, const std::wstring& newName) override;
  FileInformation Move(const FileInformation& file, const FolderInformation& newFolder) override;
  void Delete(const FileInformation& file) override;
  // Returns the record as given: the server keeps no capabilities.
  FileInformation SetCapabilities(const FileInformation& file, std::uint32_t capabilities) override;
  bool IsFileBusy(const FileInformation& file) override;
  // The mirror's "MD5HASH" of the file; empty when unknown.
  std::wstring GetFileMD5Hash(const FileInformation& file) override;
  // The server side never announces changes.
  void AddFileChangeListener(IFileHierarchyChangeListener* listener) override;
  void RemoveFileChangeListener(IFileHierarchyChangeListener* listener) override;
  // The mirror's file of exactly that name in the folder.
  bool GetFileInformation(const FolderInformation& folder, const std::wstring& name,
                          FileInformation& out);

  // Compared against the mirror as the server compares names: a name that
  // differs from a child's only in letter case is taken.
  bool IsUniqueFileName(const FolderInformation& folder, const std::wstring& name);
  bool IsUniqueFolderName(const FolderInformation& folder, const std::wstring& name);

 private:
  ServerFileManager FileManager;
  boost::shared_ptr<IWorkspaceSession> OwningSession;
  SQLiteFileServerDatabase MirrorDatabase;  // reads only
  std::wstring DatabasePath;
};

}  // namespace ZEV
