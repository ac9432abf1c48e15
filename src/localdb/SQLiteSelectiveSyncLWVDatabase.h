#pragma once

#include <map>
#include <string>
#include <vector>

#include "localdb/SQLiteFileLWVDatabase.h"
#include "localdb/SSSpec.h"

namespace ZEV {

// lwv.db as the local hierarchy uses it: folders, files and the schedule of
// selective-sync changes waiting for the next pass (table SSSchedule, one
// entry per folder, a later entry replacing an earlier one). Callers hold the
// hierarchy's named lock and a transaction around each call. One thread at a
// time per object.
class SQLiteSelectiveSyncLWVDatabase : public SQLiteFileLWVDatabase {
 public:
  explicit SQLiteSelectiveSyncLWVDatabase(const std::wstring& databasePath);

  void CreateOrUpgradeDatabaseIfNeeded() override;

  // One entry per record, in order: its FolderID and whether its SELECTED
  // property is "1" (callers put the wanted selection there).
  virtual void ScheduleFoldersForSelectiveSync(const std::vector<FolderInformation>& folders);
  // Appends every entry in SQLite's order; out is not cleared.
  virtual void GetScheduledSelectiveSyncFolders(std::vector<SSSpec>& out);
  // Sets out[FolderID] for every entry; other keys stay.
  virtual void GetScheduledSelectiveSyncFolders(std::map<std::wstring, bool>& out);
  virtual void RemoveScheduledSelectiveSyncFolders();
};

}  // namespace ZEV
