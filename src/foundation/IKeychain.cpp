/*
 * Names the keychain services; any value but kKeychainServiceCorporateSignOn gives "Tarnwick".
 */
#include "foundation/IKeychain.h"

namespace ZEV {

const wchar_t* KeychainServiceName(PrefKeychainServiceNameType service) {
  return service == kKeychainServiceCorporateSignOn ? L"TarnwickCorporateSignOn" : L"Tarnwick";
}

}  // namespace ZEV
