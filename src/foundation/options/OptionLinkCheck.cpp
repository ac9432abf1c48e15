/*
 * Decides whether a web address may be kept as an option link by cutting it apart as plain text.
 * The blank check runs first over the whole address; then the scheme is what precedes "://" and
 * the host is cut out of what follows. An https address passes with any non-empty host, an http
 * one only with a loopback host.
 */
#include "foundation/options/OptionLinkCheck.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/split.hpp>
#include <vector>

#include "foundation/DecimalText.h"

namespace ZEV {

namespace {

bool HasBlankOrControl(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c <= L' ' || c == 0x7f) {
      return true;
    }
  }
  return false;
}

bool IsLoopbackIPv4(const std::wstring& host) {
  std::vector<std::wstring> parts;
  boost::algorithm::split(parts, host, [](wchar_t c) { return c == L'.'; });
  if (parts.size() != 4 || parts[0] != L"127") {
    return false;
  }
  for (const std::wstring& part : parts) {
    int value = 0;
    if (part.empty() || part[0] == L'+' || part[0] == L'-' || !ParseDecimalInt32(part, value) ||
        value > 255) {
      return false;
    }
  }
  return true;
}

// The host of "<authority>", lower case: user information before "@" and
// the port after the last ":" (outside brackets) removed.
std::wstring HostOf(const std::wstring& authority) {
  std::wstring host =
      authority.substr(authority.rfind(L'@') == std::wstring::npos ? 0 : authority.rfind(L'@') + 1);
  const size_t bracketEnd = host.rfind(L']');
  const size_t colon = host.rfind(L':');
  // In "[::1]:8080" the last colon (5) lies behind the bracket (4) and the port goes; in "[::1]"
  // it lies inside and the address stays whole.
  if (colon != std::wstring::npos && (bracketEnd == std::wstring::npos || colon > bracketEnd)) {
    host.erase(colon);
  }
  return boost::algorithm::to_lower_copy(host);
}

}  // namespace

bool IsAcceptableOptionLink(const std::wstring& url) {
  if (HasBlankOrControl(url)) {
    return false;
  }
  const size_t schemeEnd = url.find(L"://");
  if (schemeEnd == std::wstring::npos) {
    return false;
  }
  const std::wstring scheme = boost::algorithm::to_lower_copy(url.substr(0, schemeEnd));
  const size_t authorityStart = schemeEnd + 3;
  const size_t authorityEnd = url.find_first_of(L"/?#", authorityStart);
  const std::wstring host = HostOf(url.substr(authorityStart, authorityEnd == std::wstring::npos
                                                                  ? std::wstring::npos
                                                                  : authorityEnd - authorityStart));
  if (host.empty()) {
    return false;
  }
  if (scheme == L"https") {
    return true;
  }
  return scheme == L"http" && (host == L"localhost" || host == L"[::1]" || IsLoopbackIPv4(host));
}

}  // namespace ZEV
