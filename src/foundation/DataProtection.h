#pragma once

#include <string>

namespace ZEV {

// The key word the stored credentials and the sign-on certificate pass to
// EncryptString and DecryptString.
extern const wchar_t* const kCredentialProtectionKey;

// Both return the text unchanged and ignore the key: secrets are protected by
// the keychain layer that stores them, not by this pair. Any thread.
std::wstring EncryptString(const std::wstring& key, const std::wstring& text);
std::wstring DecryptString(const std::wstring& key, const std::wstring& text);

}  // namespace ZEV
