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

}  // namespace ZEV
