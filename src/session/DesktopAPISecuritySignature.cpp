/*
 * Supplies the time, hash, key and unique id for the request signature. The time offset and the
 * key are looked up in the preferences at each call, so nothing is cached in the object. Hashes
 * and configured keys come out in lower case, whichever case the generator or the preference uses.
 */
#include "session/DesktopAPISecuritySignature.h"

#include <cerrno>
#include <ctime>
#include <cwchar>

#include "foundation/IConfiguration.h"
#include "foundation/IMD5HashGenerator.h"
#include "foundation/IPreferences.h"
#include "foundation/PreferenceKeys.h"
#include "foundation/TextUtils.h"
#include "session/RequestSignatureConstants.h"

namespace ZEV {

namespace {

bool IsHexKey(const std::wstring& key) {
  if (key.size() != RequestSignature::kApplicationKeyLength) {
    return false;
  }
  for (wchar_t c : key) {
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) {
      return false;
    }
  }
  return true;
}

// Changes A to Z only and does not depend on the locale; other characters pass through unchanged.
std::wstring LowerAsciiLetters(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') {
      c = static_cast<wchar_t>(c - L'A' + L'a');
    }
  }
  return text;
}

}  // namespace

std::int64_t DesktopAPISecuritySignature::ParseLocalTimeOffset(const std::wstring& text) {
  // wcstoll sets errno on overflow but does not reset it on success, so an ERANGE left by earlier
  // code would turn a valid number into 0.
  errno = 0;
  wchar_t* end = nullptr;
  const long long value = std::wcstoll(text.c_str(), &end, 10);
  // On overflow wcstoll returns the largest or smallest value, which would ruin the clock; such a
  // text counts as no offset. Text after the digits is ignored: "-90s" gives -90 and "abc" gives
  // 0.
  if (errno == ERANGE) {
    return 0;
  }
  return static_cast<std::int64_t>(value);
}

std::int64_t DesktopAPISecuritySignature::GetCurrentTime() const {
  std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  const std::wstring offset =
      IPreferences::Instance()->GetStringSetting(Debug::kLocalTimeOffset, L"");
  if (!offset.empty()) {
    // The offset is in seconds, like std::time: at 1000, "-90" gives 910.
    now += ParseLocalTimeOffset(offset);
  }
  return now;
}

std::wstring DesktopAPISecuritySignature::GetMD5Hash(const std::wstring& text) const {
  std::string bytes = WideToUTF8(text);
  const boost::shared_ptr<IMD5HashGenerator> md5 = IMD5HashGenerator::CreateMD5HashGenerator();
  md5->HashData(reinterpret_cast<unsigned char*>(bytes.data()),
                static_cast<unsigned long>(bytes.size()));
  return LowerAsciiLetters(md5->GetHexEncodedHash());
}

std::wstring DesktopAPISecuritySignature::GetLicenseKey() const {
  const std::wstring configured =
      IPreferences::Instance()->GetStringSetting(RequestSignature::kApplicationKeyPreference, L"");
  // A key of the wrong length, or with a character that is not a hex digit, is ignored as a whole
  // and the built-in key is used.
  if (IsHexKey(configured)) {
    return LowerAsciiLetters(configured);
  }
  return RequestSignature::kDefaultApplicationKeyWide;
}

std::wstring DesktopAPISecuritySignature::GetUUID() const { return IConfiguration::CreateUUID(); }

}  // namespace ZEV
