#pragma once

#include <string>

#include "localdb/IGUIDMapDatabase.h"
#include "localdb/SQLiteTransactionalDatabase.h"

namespace ZEV {

// syncid.db. Each local file hierarchy owns one object; one thread at a time
// per object. Callers group writes with DatabaseTransaction.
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
};

}  // namespace ZEV
