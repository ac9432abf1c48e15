/*
 * Chains two keychains: lookups and stores go to the second when the first yields nothing, while
 * removals go to both, and the only state of its own is the flag that limits the warning to one
 * per object.
 */
#include "platform/keychain/FallbackKeychain.h"

#include "foundation/Log.h"

namespace ZEV {

FallbackKeychain::FallbackKeychain(boost::shared_ptr<IKeychain> first,
                                   boost::shared_ptr<IKeychain> second)
    : mFirst(std::move(first)), mSecond(std::move(second)) {}

bool FallbackKeychain::Find(PrefKeychainServiceNameType service, const std::wstring& account,
                            std::wstring& secret) {
  return mFirst->Find(service, account, secret) || mSecond->Find(service, account, secret);
}

bool FallbackKeychain::Store(PrefKeychainServiceNameType service, const std::wstring& account,
                             const std::wstring& secret) {
  if (mFirst->Store(service, account, secret)) {
    // The result is ignored because the secret is already kept, and Find asks the first store
    // before a leftover here could be seen.
    mSecond->Remove(service, account);
    return true;
  }
  if (!mSecond->Store(service, account, secret)) {
    return false;
  }
  // Taken only after the store calls, so a slow keychain does not hold up other threads.
  std::lock_guard<std::mutex> lock(mMutex);
  if (!mWarned) {
    mWarned = true;
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kConfig,
                 L"The " << mFirst->Kind() << L" refused to keep a secret; it is kept in the "
                         << mSecond->Kind()
                         << L" store instead, protected by file permissions only");
  }
  return true;
}

bool FallbackKeychain::Remove(PrefKeychainServiceNameType service, const std::wstring& account) {
  // Both calls run before their results are combined; joining the calls with && would skip the
  // second store whenever the first fails.
  const bool first = mFirst->Remove(service, account);
  const bool second = mSecond->Remove(service, account);
  return first && second;
}

}  // namespace ZEV
