#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TestClient.h"
#include "foundation/IConfiguration.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/SQLiteFileSynchronizationDatabase.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "serverapi/ServerSynchronizationContext.h"
#include "support/WorkspaceFolders.h"

namespace ZEVTest {

// Makes a folder at the top of the signed-in client's workspace on the server; its ID.
inline std::string NewServerFolder(ZEVRefTest::TestClient& client, const std::string& name) {
  return client.SendXml("POST", "/folders/", ZEVRefTest::Form({{"parentid", "0"}, {"name", name}}))
      .get<std::string>("folder.<xmlattr>.id");
}

// Makes the folders in the workspace and correlates each in sync.db with the server ID given
// (an empty ID leaves it uncorrelated), as the sharing code finds folders. Returns the
// workspace folder; localIds, when given, receives each folder's local ID.
inline std::string ArrangeCorrelatedWorkspace(
    const std::vector<std::pair<std::string, std::wstring>>& folders,
    std::map<std::string, std::wstring>* localIds = nullptr) {
  const std::string root = MakeWorkspaceFolders();
  for (const auto& folder : folders) {
    std::filesystem::create_directories(root + "/" + folder.first);
  }
  ZEV::ServerSynchronizationContext context(nullptr);
  const auto local = context.GetLocalFolders();
  local->Update(nullptr, false);
  ZEV::SQLiteFileSynchronizationDatabase<ZEV::IFileSynchronizationDatabase> sync(
      ZEV::IConfiguration::RawFactory()->GetWorkspaceSynchronizationDatabaseFilespec());
  ZEV::DatabaseTransaction transaction(&sync);
  for (const auto& folder : folders) {
    const ZEV::FolderInformation localRecord =
        local->GetFolderInformationForPath(ZEV::UTF8ToWide(root + "/" + folder.first));
    if (localIds != nullptr) {
      (*localIds)[folder.first] = localRecord.GetFolderID();
    }
    if (folder.second.empty()) {
      continue;
    }
    ZEV::FolderInformation serverRecord;
    serverRecord.SetFolderID(folder.second);
    serverRecord.SetParentFolderID(L"0");
    serverRecord.SetFolderName(localRecord.GetFolderName());
    sync.CorrelateFolders(localRecord, serverRecord);
  }
  transaction.Commit();
  return root;
}

}  // namespace ZEVTest
