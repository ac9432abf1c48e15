/*
 * Stores accounts under their lower-case address, while the account itself keeps the spelling it
 * was registered with. Lookups and additions go through the same key, and the tracker is told that
 * key before an account is stored or handed out for writing.
 */
#include "model/UserDirectory.h"

#include <cctype>

#include "core/ApiError.h"
#include "core/ErrorCodes.h"

namespace ZEVRef {

std::string UserDirectory::Key(const std::string& email) {
  std::string key = email;
  for (char& c : key) {
    // tolower is undefined for negative values, which a plain char holding a non-ASCII byte can
    // have, hence the cast.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

UserAccount* UserDirectory::Find(const std::string& email) {
  const std::string key = Key(email);
  const auto it = accounts_.find(key);
  if (it != accounts_.end()) {
    changes_.Note(accounts_, key);
  }
  return it == accounts_.end() ? nullptr : &it->second;
}

const UserAccount* UserDirectory::Find(const std::string& email) const {
  const auto it = accounts_.find(Key(email));
  return it == accounts_.end() ? nullptr : &it->second;
}

UserAccount& UserDirectory::Add(UserAccount account) {
  const std::string key = Key(account.email);
  // The key is compared, so "Bob@x" clashes with a stored "bob@x".
  if (accounts_.count(key) != 0) {
    throw ApiError(409, ErrorCodes::kAccountExists, "an account with this address exists",
                   "createUserResponse");
  }
  changes_.Note(accounts_, key);
  return accounts_[key] = std::move(account);
}

std::vector<std::string> UserDirectory::AuthModes(const UserAccount& account) {
  std::vector<std::string> modes;
  if (!account.passwordHash.empty()) {
    modes.push_back("MANUAL");
  }
  if (!account.samlHash.empty()) {
    modes.push_back("SAML");
  }
  return modes;
}

}  // namespace ZEVRef
