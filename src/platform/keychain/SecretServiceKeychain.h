#pragma once

#include <string>

#include "foundation/IKeychain.h"

namespace ZEV {

// Secrets in the desktop's Secret Service (GNOME Keyring, KWallet) through
// libsecret: one item per service and account in the default collection,
// with the attributes "service" ("Tarnwick" or "TarnwickCorporateSignOn")
// and "account".
//
// Thread contract: any thread; libsecret's synchronous calls are thread-safe.
// Failures are logged with libsecret's message, never with the secret.
class SecretServiceKeychain : public IKeychain {
 public:
  // True when a Secret Service answers on the session bus within a few
  // seconds; otherwise false and why. Never autolaunches a bus.
  static bool Probe(std::string& reason);

  bool Find(PrefKeychainServiceNameType service, const std::wstring& account,
            std::wstring& secret) override;
  bool Store(PrefKeychainServiceNameType service, const std::wstring& account,
             const std::wstring& secret) override;
  bool Remove(PrefKeychainServiceNameType service, const std::wstring& account) override;
  const wchar_t* Kind() const override { return L"Secret Service"; }
};

}  // namespace ZEV
