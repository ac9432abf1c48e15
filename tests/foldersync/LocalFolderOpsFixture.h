#pragma once

// The folder delegate over a real local hierarchy on a temporary workspace
// (with the trash of its own home) and a real sync.db beside it, its events
// recorded and its abort check in the test's hand. Server states are made up:
// the operations tested here never reach the server.

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "filesync/UnbuiltServerHierarchy.h"
#include "foldersync/FolderOpsSupport.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/AbortOperationCheck.h"
#include "foundation/Logger.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "localmodel/LocalOpsFixture.h"

namespace ZEVTest {

class LocalFolderOpsFixture : public LocalOpsFixture {
 public:
  using SyncDatabase = ZEV::SQLiteFileSynchronizationDatabase<ZEV::IFileSynchronizationDatabase>;
  using FolderInformation = ZEV::FolderInformation;

  LocalFolderOpsFixture()
      : local_(MakeHierarchy().release()),
        database_(boost::make_shared<SyncDatabase>(W(dir_.Sub("sync.db")))),
        delegate_(boost::make_shared<ZEV::FolderSynchronizationDelegate>(
            local_, boost::make_shared<UnbuiltServerHierarchy>(), database_)) {
    local_->Update(nullptr, false);
    // Makes the Folders table, which the snapshots below read.
    database_->CorrelateFolders(State(L"unrelated", L"", L"u"), State(L"sunrelated", L"", L"u"));
    delegate_->SetStatusListener(listener_);
    delegate_->SetAbortCheck(abort_);
    const FolderInformation top = local_->GetTopLevelFolder();
    const FolderInformation serverTop = State(L"s0", L"", L"");
    top_ = Record(&top, &top, &serverTop, &serverTop);
    top_->IsRootFolder = true;
    previousLevel_ = ZEVLOG::Logger::Default()->GetOverride();
    ZEVLOG::Logger::Default()->SetOverride(ZEVLOG::kDetail);
  }
  ~LocalFolderOpsFixture() override { ZEVLOG::Logger::Default()->SetOverride(previousLevel_); }

  FolderInformation Disk(const std::string& relative) {
    return local_->GetFolderInformationForPath(WAbs(relative));
  }

  // A folder that both sides have held unchanged since the last pass: made
  // on disk, scanned into the local view, paired in sync.db with a server
  // folder "s" + its local ID below the parent's server folder.
  FolderPtr Synced(const std::string& relative, const FolderPtr& parent) {
    MakeFolder(relative);
    local_->Update(nullptr, false);
    const FolderInformation local = Disk(relative);
    const FolderInformation server =
        State(L"s" + local.GetFolderID(),
              parent->RemoteCheckpoint.GetCurrentFolder()->GetFolderID(), local.GetFolderName());
    database_->CorrelateFolders(local, server);
    const FolderPtr folder = Record(&local, &local, &server, &server);
    parent->Subfolders.push_back(folder);
    return folder;
  }

  // The sync.db partner of a folder ID; "-" when it has no row.
  std::string Partner(const std::wstring& id) {
    std::wstring partner;
    return database_->GetCorrelatedFolderID(State(id, L"", L""), partner) ? N(partner) : "-";
  }

  // Everything an operation may change: the tree on disk, the local view, the
  // ID map and the sync.db folder rows.
  std::vector<std::string> Everything() {
    std::vector<std::string> all = AllRows();
    for (const std::string& path : TreeOf(root_)) {
      all.push_back("disk:" + path);
    }
    for (const std::string& row : Dump(dir_.Sub("sync.db"), "Folders")) {
      all.push_back("sync:" + row);
    }
    return all;
  }

  boost::shared_ptr<ZEV::LocalFileHierarchy> local_;
  boost::shared_ptr<SyncDatabase> database_;
  boost::shared_ptr<ZEV::FolderSynchronizationDelegate> delegate_;
  boost::shared_ptr<RecordingFolderListener> listener_ =
      boost::make_shared<RecordingFolderListener>();
  boost::shared_ptr<ZEV::AbortOperationCheck> abort_ =
      boost::make_shared<ZEV::AbortOperationCheck>();
  FolderPtr top_;  // the workspace root's record

 private:
  ZEVLOG::Level previousLevel_;
};

}  // namespace ZEVTest
