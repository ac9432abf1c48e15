#pragma once

#include <string>

#include "localdb/ITransactionalDatabase.h"

namespace ZEV {

// The stable sync IDs of local items: each GUID tied to the file-system
// object that carries it now (its FileID, see LocalFileID) and to its place
// in the workspace tree (its FileIDPath). Texts are stored and compared
// exactly. A read that answers false leaves its out-parameters as they were.
class IGUIDMapDatabase : public ITransactionalDatabase {
 public:
  // Stores the mapping unless it is stored already; replaces the rows of the
  // same GUID and of the same FileID.
  virtual void CreateGUIDMap(const std::wstring& guid, const std::wstring& fileID,
                             const std::wstring& fileIDPath) = 0;
  // Rewrites FileID and FileIDPath of the GUID's row; no row, no change.
  virtual void UpdateGUIDMap(const std::wstring& guid, const std::wstring& fileID,
                             const std::wstring& fileIDPath) = 0;
  virtual bool GetGUIDWithFileID(const std::wstring& fileID, std::wstring& guid,
                                 std::wstring& fileIDPath) = 0;
  // The GUID of the first row SQLite returns with that FileIDPath.
  virtual bool GetGUIDWithFileIDPath(const std::wstring& fileIDPath, std::wstring& guid) = 0;
  virtual void RemoveGUIDMap(const std::wstring& guid) = 0;
  virtual bool GetGUIDMap(const std::wstring& guid, std::wstring& fileID,
                          std::wstring& fileIDPath) = 0;
};

}  // namespace ZEV
