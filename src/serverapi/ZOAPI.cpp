/*
 * Builds the texts that describe a REST call from a path template. GetMethodString prefixes the
 * application context and URL-encodes the ids, while GetAPIPathString prefixes the verb and
 * inserts them unencoded.
 */
#include "serverapi/ZOAPI.h"

#include <boost/format.hpp>

#include "foundation/IPreferences.h"
#include "serverapi/URLEncoding.h"

namespace ZEV {
namespace ZOAPI {

const wchar_t* ApplicationContextFor(bool useZQI) { return useZQI ? L"/zqi" : L"/v3"; }

const wchar_t* GetApplicationContext() {
  // The preference is read once, on first use; a later change takes effect only in a new process.
  static const wchar_t* const context =
      ApplicationContextFor(IPreferences::Instance()->GetBoolSetting(kUseZQI, true));
  return context;
}

std::wstring GetMethodString(const wchar_t* path) {
  return std::wstring(GetApplicationContext()) + path;
}

// The path needs exactly one placeholder, as boost::format throws on a mismatch. Percent signs
// from the encoding are harmless, because the id is an argument and not part of the format.
std::wstring GetMethodString(const wchar_t* path, const std::wstring& a) {
  return (boost::wformat(std::wstring(GetApplicationContext()) + path) % URLEncodePathSegment(a))
      .str();
}

std::wstring GetMethodString(const wchar_t* path, const std::wstring& a, const std::wstring& b) {
  return (boost::wformat(std::wstring(GetApplicationContext()) + path) % URLEncodePathSegment(a) %
          URLEncodePathSegment(b))
      .str();
}

std::wstring GetAPIPathString(const wchar_t* verb, const wchar_t* path) {
  return std::wstring(verb) + path;
}

std::wstring GetAPIPathString(const wchar_t* verb, const wchar_t* path, const std::wstring& a) {
  return (boost::wformat(std::wstring(verb) + path) % a).str();
}

std::wstring GetAPIPathString(const wchar_t* verb, const wchar_t* path, const std::wstring& a,
                              const std::wstring& b) {
  return (boost::wformat(std::wstring(verb) + path) % a % b).str();
}

}  // namespace ZOAPI
}  // namespace ZEV
