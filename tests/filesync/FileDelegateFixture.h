#pragma once

// A file synchronisation delegate over a real local hierarchy on a temporary
// workspace (the local hierarchy tests' workspace, with its disk helpers), a
// real sync.db beside it and the real folder delegate; the server side is not
// built yet.

#include <string>

#include <boost/make_shared.hpp>

#include "filesync/FileSynchronizationDelegate.h"
#include "filesync/UnbuiltServerHierarchy.h"
#include "foldersync/FolderSynchronizationDelegate.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "localmodel/LocalHierarchyFixture.h"

namespace ZEVTest {

class FileDelegateFixture : public LocalHierarchyFixture {
 protected:
  using SyncDatabase = ZEV::SQLiteFileSynchronizationDatabase<ZEV::IFileSynchronizationDatabase>;

  FileDelegateFixture()
      : local_(MakeHierarchy().release()),
        database_(boost::make_shared<SyncDatabase>(W(dir_.Sub("sync.db")))) {
    local_->Update(nullptr, false);
    const auto server = boost::make_shared<UnbuiltServerHierarchy>();
    folderDelegate_ =
        boost::make_shared<ZEV::FolderSynchronizationDelegate>(local_, server, database_);
    delegate_ = boost::make_shared<ZEV::FileSynchronizationDelegate>(
        local_, server, database_, folderDelegate_, nullptr);
  }

  // The local view's records, paths relative to the workspace root.
  ZEV::FolderInformation LocalFolder(const std::string& relative) {
    return local_->GetFolderInformationForPath(WAbs(relative));
  }
  ZEV::FileInformation LocalFile(const std::string& relative) {
    return local_->GetFileInformationForPath(WAbs(relative));
  }

  boost::shared_ptr<ZEV::LocalFileHierarchy> local_;
  boost::shared_ptr<SyncDatabase> database_;
  boost::shared_ptr<ZEV::FolderSynchronizationDelegate> folderDelegate_;
  boost::shared_ptr<ZEV::FileSynchronizationDelegate> delegate_;
};

}  // namespace ZEVTest
