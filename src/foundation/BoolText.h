#pragma once

#include <string>

namespace ZEV {

// The one boolean reading of text: "1", "true" and "yes" in any letter case
// are true, after trimming blanks; anything else is false.
bool BoolFromText(const std::wstring& text);
bool BoolFromText(const std::string& text);

// The text form of a stored boolean: "1" or "0".
const wchar_t* BoolToText(bool value);

}  // namespace ZEV
