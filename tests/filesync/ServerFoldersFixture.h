#pragma once

// The server pair with folders below the top: each made on disk, in the
// local view and on the server, with a folder record as the folder analysis
// would make it.

#include <string>

#include "filesync/ServerPairFixture.h"

namespace ZEVTest {

class ServerFoldersFixture : public ServerPairFixture {
 public:
  // A folder present on disk, in the local view and on the server.
  struct Folder {
    ZEV::FolderInformation local;
    ZEV::FolderInformation remote;
    FolderPtr record;
  };

 protected:
  Folder MakeFolder(const std::string& name) {
    Folder folder;
    folder.local = local_->CreateFolder(local_->GetTopLevelFolder(), W(name));
    folder.remote = remote_->CreateFolder(remote_->GetTopLevelFolder(), W(name));
    folder.record = FolderRecord(folder.local, folder.remote);
    return folder;
  }
  static FolderPtr FolderRecord(const ZEV::FolderInformation& local,
                                const ZEV::FolderInformation& remote) {
    auto record = boost::make_shared<ZEV::SynchronizedFolder>();
    record->LocalCheckpoint.SetLastFolder(&local);
    record->LocalCheckpoint.SetCurrentFolder(&local);
    record->RemoteCheckpoint.SetLastFolder(&remote);
    record->RemoteCheckpoint.SetCurrentFolder(&remote);
    return record;
  }
  // Marks the folder read-only in the walk's record of its server side; the
  // reference server makes no read-only folders.
  static void MarkReadOnly(Folder& folder) {
    folder.remote.SetReadOnly(true);
    folder.record->RemoteCheckpoint.SetCurrentFolder(&folder.remote);
    folder.record->RemoteCheckpoint.SetLastFolder(&folder.remote);
  }
  // The same bytes on disk (in `dir`) and on the server in `folder`,
  // correlated in sync.db.
  Pair PairIn(const Folder& folder, const std::string& dir, const std::string& name,
              const std::string& bytes) {
    WriteLocal(dir + "/" + name, bytes);
    const ZEV::FileInformation local = ScanLocal(dir + "/" + name);
    const ZEV::FileInformation atTop = ServerFile(UploadByOtherClient(name, bytes));
    const ZEV::FileInformation remote = remote_->Move(atTop, folder.remote);
    database_->CorrelateFiles(local, remote);
    return Pair{local, remote};
  }
  // The root with two subfolders walked in the given order, the record in
  // both folders' Files.
  FolderPtr Tree(const FilePtr& file, const Folder& first, const Folder& second) {
    const auto root = RootRecord();
    root->Subfolders = {first.record, second.record};
    first.record->Files.push_back(file);
    second.record->Files.push_back(file);
    return root;
  }
  std::wstring ServerFolderOf(const std::wstring& id) { return ServerFile(id).GetFolderID(); }
};

}  // namespace ZEVTest
