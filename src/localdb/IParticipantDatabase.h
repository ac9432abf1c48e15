#pragma once

#include <string>
#include <vector>

#include "localdb/ITransactionalDatabase.h"
#include "localdb/Participant.h"

namespace ZEV {

// The address-completion list of the sharing windows.
class IParticipantDatabase : public ITransactionalDatabase {
 public:
  // Stores the address (and the name when not empty); an address already
  // stored gets the given name instead.
  virtual void CreateParticipant(const std::wstring& email, const std::wstring& name) = 0;
  // Sets the name of the stored address; no row, no change.
  virtual void UpdateParticipant(const std::wstring& email, const std::wstring& name) = 0;
  // Appends every stored participant; the vector is not cleared.
  virtual void GetParticipants(std::vector<Participant>& participants) = 0;
};

}  // namespace ZEV
