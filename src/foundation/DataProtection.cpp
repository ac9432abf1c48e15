/*
 * Holds the shared key word and two pass-through functions, so a round trip through both returns
 * its input.
 */
#include "foundation/DataProtection.h"

namespace ZEV {

const wchar_t* const kCredentialProtectionKey = L"TarnwickCredentials";

std::wstring EncryptString(const std::wstring& /*key*/, const std::wstring& text) { return text; }

std::wstring DecryptString(const std::wstring& /*key*/, const std::wstring& text) { return text; }

}  // namespace ZEV
