/*
 * Wraps the base64 text from the build's macro in the PEM header and footer lines.
 */
#include "agent/update/BuiltInUpdateKey.h"

namespace ZEV {

std::string BuiltInUpdateKeyPem() {
#ifdef ZEV_UPDATE_KEY_BASE64
  return std::string("-----BEGIN PUBLIC KEY-----\n") + ZEV_UPDATE_KEY_BASE64 +
         "\n-----END PUBLIC KEY-----\n";
#else
  return std::string();
#endif
}

}  // namespace ZEV
