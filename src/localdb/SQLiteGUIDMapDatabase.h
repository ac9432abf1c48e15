#pragma once

#include <string>
#include <utility>

#include "localdb/IGUIDMapDatabase.h"
#include "localdb/KeptRows.h"
#include "localdb/SQLiteTransactionalDatabase.h"

namespace ZEV {

// syncid.db. Each local file hierarchy owns one object; one thread at a time
// per object. Callers group writes with DatabaseTransaction.
//
// The sync ID of a file-system object is looked up many times per file of a
// pass (its own, its folder's and the root's, for its ID path): the answers
// read while a batch is open are kept (KeptRows), and a row written on the
// connection drops the answers for its old and new file object ID.
class SQLiteGUIDMapDatabase : public SQLiteTransactionalDatabase<IGUIDMapDatabase> {
 public:
  explicit SQLiteGUIDMapDatabase(const std::wstring& databasePath);

  void CreateGUIDMap(const std::wstring& guid, const std::wstring& fileID,
                     const std::wstring& fileIDPath) override;
  void UpdateGUIDMap(const std::wstring& guid, const std::wstring& fileID,
                     const std::wstring& fileIDPath) override;
  bool GetGUIDWithFileID(const std::wstring& fileID, std::wstring& guid,
                         std::wstring& fileIDPath) override;
  bool GetGUIDWithFileIDPath(const std::wstring& fileIDPath, std::wstring& guid) override;
  void RemoveGUIDMap(const std::wstring& guid) override;
  bool GetGUIDMap(const std::wstring& guid, std::wstring& fileID,
                  std::wstring& fileIDPath) override;

  void CreateOrUpgradeDatabaseIfNeeded() override;
  // False only when the GUID's row holds exactly this FileID and FileIDPath.
  virtual bool HasChanged(const std::wstring& guid, const std::wstring& fileID,
                          const std::wstring& fileIDPath);
  void OnOpenDatabase() override;

 private:
  static void NoteRowWrite(sqlite3_context* context, int argc, sqlite3_value** argv);

  // By file object ID: the sync ID and the ID path.
  KeptRows<std::pair<std::wstring, std::wstring>> keptByFileID_;
};

}  // namespace ZEV
