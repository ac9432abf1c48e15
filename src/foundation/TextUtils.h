#pragma once

// Text, time and hash helpers. Text is wide (UTF-32, one unit per code point)
// inside the core and converted to UTF-8 only at its boundaries. Every
// function is thread-safe and keeps no state between calls.

#include <boost/date_time/posix_time/posix_time_duration.hpp>
#include <string>
#include <string_view>

namespace ZEV {

// UTF-8 bytes of the text, up to its first U+0000. Throws std::logic_error for
// a unit that is no Unicode scalar value (above 0x10FFFF or a surrogate).
std::string WideToUTF8(const std::wstring& text);
// Appends the UTF-8 bytes of the text, up to its first U+0000, to out; a unit
// that is no Unicode scalar value is written as U+FFFD.
void AppendUTF8Replacing(std::string& out, std::wstring_view text);

// Wide text of UTF-8 bytes up to the first zero byte; invalid UTF-8 (stray or
// missing continuation bytes, overlong forms, surrogates, values above
// 0x10FFFF, the bytes 0xC0, 0xC1, 0xF5..0xFF) gives "".
// Callers that must not confuse bad input with an empty text (names read from
// a directory, where "" appended to the folder path names the folder itself)
// use TryUTF8ToWide and skip the entry instead.
std::wstring UTF8ToWide(std::string_view bytes);
// As UTF8ToWide, but reports invalid UTF-8 by returning false and leaves out
// untouched; true and the converted text otherwise.
bool TryUTF8ToWide(std::string_view bytes, std::wstring& out);

// -1, 0 or 1; orders names ignoring letter case (simple per-code-point case
// folding), then by code point.
int CaseInsensitiveCompare(const std::wstring& a, const std::wstring& b);

// Two lower-case hexadecimal digits per byte.
std::wstring HexEncodeData(const void* data, int length);
// Base64 (RFC 4648, padded, no line breaks).
std::wstring Base64EncodeData(const void* data, int length);

// Server time text "yyyy-MM-ddTHH:mm:ssZ" (UTC) to seconds since 1970; 0 when
// the text does not match exactly (fractions, offsets, blanks) or lies
// before 1970.
unsigned long long ZEVServerTimeToTimestamp(const std::wstring& text);

// A file-system time (seconds since 1970 as a double) to whole seconds, the
// fraction dropped; negative or not-a-number times give 0. And back.
unsigned long long NSTimeIntervalToTimestamp(double interval);
double TimestampToNSTimeInterval(unsigned long long timestamp);

unsigned long long ConvertEpochToMilliSeconds(unsigned long long seconds);
unsigned long long ConvertMilliSecondsToEpoch(unsigned long long milliseconds);
// The current UTC time in whole seconds since 1970-01-01 00:00:00.
boost::posix_time::time_duration SecondsSinceEpoch();
// The current UTC time (whole seconds) minus the moment 1970 + since.
boost::posix_time::time_duration SecondsSinceGivenTime(boost::posix_time::time_duration since);

// "1.5KB": one decimal, unit B, KB, MB or GB (the largest), no blank.
std::wstring HumanReadableFileSize(unsigned long long bytes);
// Decimal digits grouped by ",": 1234567 gives "1,234,567".
std::wstring FormatNumber(unsigned long long number);

}  // namespace ZEV
