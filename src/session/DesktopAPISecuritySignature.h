#pragma once

#include "session/APISecuritySignature.h"

namespace ZEV {

// The agent's signature: the system clock plus the preference "Debug\LocalTimeOffset", MD5
// over UTF-8, platform UUIDs, and the application key from the preference
// "Debug\APISecurityKey" when it holds 40 hex digits, else the built-in key of
// session/RequestSignatureConstants.h (the one source of the key; the path table has none).
// Make one on the stack per use.
class DesktopAPISecuritySignature : public Shared::Security::APISecuritySignature {
 public:
  std::int64_t GetCurrentTime() const override;
  std::wstring GetMD5Hash(const std::wstring& text) const override;
  std::wstring GetLicenseKey() const override;
  std::wstring GetUUID() const override;

  // The signed decimal number at the start of text (blanks skipped); 0 when there is none.
  static std::int64_t ParseLocalTimeOffset(const std::wstring& text);
};

}  // namespace ZEV
