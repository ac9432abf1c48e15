/*
 * Reduces keys to their stored form and picks out the secret ones; IsSecretKey expects
 * FlattenKey's result, since it compares whole text.
 */
#include "foundation/IPreferences.h"

#include <algorithm>

namespace ZEV {

std::wstring IPreferences::FlattenKey(const std::wstring& key) {
  std::wstring flat = key;
  flat.erase(std::remove(flat.begin(), flat.end(), L'\\'), flat.end());
  return flat;
}

bool IPreferences::IsSecretKey(const std::wstring& flatKey) {
  return flatKey == kAccessIdKey || flatKey == kSAMLCertKey;
}

}  // namespace ZEV
