#pragma once

#include <boost/shared_ptr.hpp>
#include <string>

namespace ZEV {

// The two services under which secrets are filed.
enum PrefKeychainServiceNameType : int {
  kKeychainServiceTarnwick = 0,         // "Tarnwick": the account password
  kKeychainServiceCorporateSignOn = 1,  // "TarnwickCorporateSignOn": the SSO certificate
};

// "Tarnwick" or "TarnwickCorporateSignOn".
const wchar_t* KeychainServiceName(PrefKeychainServiceNameType service);

// Per-user secret storage keyed by service and account. Secrets never go to
// the settings file or the log; implementations log failures without them.
//
// Thread contract: any thread may call every operation.
class IKeychain {
 public:
  virtual ~IKeychain() = default;

  // True and the secret when an item with non-empty data exists.
  virtual bool Find(PrefKeychainServiceNameType service, const std::wstring& account,
                    std::wstring& secret) = 0;
  // Adds the item or replaces its data. False when the store refused.
  virtual bool Store(PrefKeychainServiceNameType service, const std::wstring& account,
                     const std::wstring& secret) = 0;
  // True when no such item remains afterwards (also when there was none).
  virtual bool Remove(PrefKeychainServiceNameType service, const std::wstring& account) = 0;
  // For log lines: which store this is.
  virtual const wchar_t* Kind() const = 0;

  // The Secret Service when one answers on the session bus, with the owner-only file in the
  // support folder behind it for secrets it refuses; otherwise that file alone (each with one
  // warning in the log).
  // Probes the bus, so call it only when a secret is first needed.
  static boost::shared_ptr<IKeychain> CreateDefault();
};

}  // namespace ZEV
