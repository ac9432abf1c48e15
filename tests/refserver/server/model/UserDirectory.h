#pragma once

#include <map>
#include <string>
#include <vector>

#include "model/ChangeTracker.h"

namespace ZEVRef {

struct UserAccount {
  std::string email;  // as registered; looked up without regard to letter case
  std::string name;
  std::string accountId;  // opaque
  std::string workspaceId;
  std::string passwordHash;  // empty: no password sign-in ("MANUAL" mode)
  std::string samlHash;      // empty: no single sign-on ("SAML" mode)
  bool upgradable = true;
  bool hasPolicies = false;
};

// The accounts of the server. Not thread-safe: the server state's lock guards it.
class UserDirectory {
 public:
  // Counts as a change of the account (the caller may change it through the pointer).
  UserAccount* Find(const std::string& email);
  const UserAccount* Find(const std::string& email) const;
  // Throws ApiError 409 when the address is taken.
  UserAccount& Add(UserAccount account);
  const std::map<std::string, UserAccount>& All() const { return accounts_; }
  // The accounts changed since the data folder last saw them, by lower-case address.
  ChangeTracker<UserAccount>& Changes() { return changes_; }
  const ChangeTracker<UserAccount>& Changes() const { return changes_; }
  // Puts back the accounts the running change touched.
  void RollBackChange() { changes_.RollBack(accounts_); }

  // Addresses are the same account without regard to letter case.
  static bool SameAddress(const std::string& a, const std::string& b) { return Key(a) == Key(b); }

  // The sign-in modes of an account, as the auth-modes call lists them.
  static std::vector<std::string> AuthModes(const UserAccount& account);

 private:
  static std::string Key(const std::string& email);

  std::map<std::string, UserAccount> accounts_;  // by lower-case address
  ChangeTracker<UserAccount> changes_;
};

}  // namespace ZEVRef
