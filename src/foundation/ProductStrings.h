#pragma once

// Fixed product texts.

namespace ZEV {
namespace String {

inline constexpr const wchar_t* kUpdatesFoldername = L"Updates";
inline constexpr const wchar_t* kServerNoInternetErrorMsg =
    L"Unable to access Tarnwick. Are you connected to the Internet?";
inline constexpr const wchar_t* kServerNoAccessErrorMsg = L"Unable to access Tarnwick";
inline constexpr const wchar_t* kServerNoAccessSAMLErrorMsg = L"Unable to access Tarnwick SAML";
inline constexpr const wchar_t* kInvalidUsernamePassword = L"Invalid username and or password";
inline constexpr const wchar_t* kServerNoAccessDSCErrorMsg = L"Unable to access Tarnwick DSC";
inline constexpr const wchar_t* kTempFoldername = L"Temp";
inline constexpr const wchar_t* kTrashFoldername = L"Trash";
inline constexpr const wchar_t* kWsWorkspace = L"Workspace";
inline constexpr const wchar_t* kWsWorkspaceShort = L"WS";
inline constexpr const wchar_t* kFolderTooltipWorkspace = L"Tarnwick Workspace Directory";
inline constexpr const wchar_t* kFolderTooltipNormal = L"Tarnwick folder";
inline constexpr const wchar_t* kFolderTooltipReadOnly = L"Tarnwick read-only shared folder";
inline constexpr const wchar_t* kFolderTooltipShared = L"Tarnwick shared folder";
inline constexpr const wchar_t* kTarnwick = L"Tarnwick";
inline constexpr const wchar_t* kTarnwickBackup = L"TarnwickBackup";
inline constexpr const wchar_t* kTW = L"TW";
inline constexpr const wchar_t* kQuillmore = L"Quillmore";
inline constexpr const wchar_t* kQuillmoreBackup = L"QuillmoreBackup";
inline constexpr const wchar_t* kZEV = L"ZEV";

}  // namespace String
}  // namespace ZEV
