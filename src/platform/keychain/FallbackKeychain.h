#pragma once

#include <boost/shared_ptr.hpp>
#include <mutex>

#include "foundation/IKeychain.h"

namespace ZEV {

// The Secret Service with the owner-only file behind it: a store the first refuses (its unlock
// prompt cancelled, a locked collection) goes to the second with one warning, instead of the
// secret being silently lost and asked for again at the next start. Lookups try the first, then
// the second; a secret the first takes later is removed from the second, so that no stale copy
// stays behind in the file.
//
// Thread contract: any thread, as the two stores it holds; mMutex guards mWarned.
class FallbackKeychain : public IKeychain {
 public:
  FallbackKeychain(boost::shared_ptr<IKeychain> first, boost::shared_ptr<IKeychain> second);

  bool Find(PrefKeychainServiceNameType service, const std::wstring& account,
            std::wstring& secret) override;
  bool Store(PrefKeychainServiceNameType service, const std::wstring& account,
             const std::wstring& secret) override;
  bool Remove(PrefKeychainServiceNameType service, const std::wstring& account) override;
  const wchar_t* Kind() const override { return mFirst->Kind(); }

 private:
  const boost::shared_ptr<IKeychain> mFirst;
  const boost::shared_ptr<IKeychain> mSecond;
  std::mutex mMutex;
  bool mWarned = false;  // REQUIRES: mMutex held
};

}  // namespace ZEV
