#pragma once

#include <string>

namespace ZEV {

// Strict readers of decimal numbers in text written by people or servers:
// an optional sign (none for the unsigned form) and decimal digits, nothing
// else. A text with blanks, other characters or a value outside the type's
// range is rejected and `out` is left unchanged. Pure functions; any thread.
bool ParseDecimalInt32(const std::wstring& text, int& out);
bool ParseDecimalInt64(const std::wstring& text, long long& out);
bool ParseDecimalUInt64(const std::wstring& text, unsigned long long& out);

// Appends the number as std::to_wstring writes it (a leading '-' for negative
// values), without the formatted-output machinery that to_wstring goes through:
// identifiers built for every file of a pass use these.
void AppendDecimal(std::wstring& out, long long value);
void AppendDecimal(std::wstring& out, unsigned long long value);

}  // namespace ZEV
