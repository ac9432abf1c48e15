#pragma once

#include <string>
#include <vector>

#include "localdb/IParticipantDatabase.h"
#include "localdb/SQLiteTransactionalDatabase.h"

namespace ZEV {

// participants.db. Callers make one object per use; each statement commits
// by itself. One thread at a time per object.
class SQLiteParticipantDatabase : public SQLiteTransactionalDatabase<IParticipantDatabase> {
 public:
  explicit SQLiteParticipantDatabase(const std::wstring& databasePath);

  void CreateParticipant(const std::wstring& email, const std::wstring& name) override;
  void UpdateParticipant(const std::wstring& email, const std::wstring& name) override;
  void GetParticipants(std::vector<Participant>& participants) override;

  void CreateOrUpgradeDatabaseIfNeeded() override;
};

}  // namespace ZEV
