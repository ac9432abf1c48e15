#pragma once

// Text, time and hash helpers. Text is wide (UTF-32) inside the core and
// converted to UTF-8 only at its boundaries. Every function is thread-safe.

#include <boost/date_time/posix_time/posix_time_duration.hpp>
#include <string>

namespace ZEV {

// UTF-8 bytes of the text, up to its first U+0000. Throws std::logic_error for
// a unit that is no Unicode scalar value (above 0x10FFFF or a surrogate).
std::string WideToUTF8(const std::wstring& text);
// Wide text of UTF-8 bytes up to the first zero byte; invalid UTF-8 gives "".
std::wstring UTF8ToWide(const std::string& bytes);
// As UTF8ToWide, but reports invalid UTF-8 by returning false (out untouched),
// so that callers listing names can skip them instead of seeing "".
bool TryUTF8ToWide(const std::string& bytes, std::wstring& out);

// -1, 0 or 1; orders names ignoring letter case.
int CaseInsensitiveCompare(const std::wstring& a, const std::wstring& b);

std::wstring HexEncodeData(const void* data, int length);
std::wstring Base64EncodeData(const void* data, int length);

// Server time text "yyyy-MM-ddTHH:mm:ssZ" (UTC) to seconds since 1970; 0 when
// the text does not match exactly.
unsigned long long ZEVServerTimeToTimestamp(const std::wstring& text);
unsigned long long ConvertEpochToMilliSeconds(unsigned long long seconds);
unsigned long long ConvertMilliSecondsToEpoch(unsigned long long milliseconds);
boost::posix_time::time_duration SecondsSinceEpoch();
boost::posix_time::time_duration SecondsSinceGivenTime(boost::posix_time::time_duration since);

std::wstring HumanReadableFileSize(unsigned long long bytes);
std::wstring FormatNumber(unsigned long long number);

}  // namespace ZEV
