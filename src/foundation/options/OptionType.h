#pragma once

#include <cstdint>

namespace ZEV {

namespace String {
// The service's public web site: the text of every web link the service has
// not sent.
inline constexpr const wchar_t* kWebSiteAddress = L"https://www.tarnwick.com";
// Appended to the web site for the single-sign-on page's default.
inline constexpr const wchar_t* kLoginSSOPath = L"/loginSSO";
}  // namespace String

// The kinds of server-pushed option. Where each comes from:
//   links (link ID 0..8)     0, 12..19
//   the "AutoUpdate" preference, never sent: 1
//   policies (item 39, 40, 47): 2, 3, 4
//   user limits: 5, 6; workspace limits: 7..11
//   the user record: 20, 21
enum OptionType : std::int32_t {
  kOptionLink0 = 0,
  // Enabled while automatic update checks are switched off on this machine.
  kOptionAutoUpdateOff = 1,
  kOptionPolicy39 = 2,
  kOptionPolicy40 = 3,
  kOptionPolicy47 = 4,
  kOptionMaxFileSize = 5,
  kOptionMaxStorage = 6,
  kOptionMaxFileNameLength = 7,
  kOptionMaxFolderNameLength = 8,
  kOptionMaxItemsInFolder = 9,
  kOptionMaxFilesInFolder = 10,
  kOptionMaxFoldersInFolder = 11,
  kOptionLinkHomePage = 12,
  kOptionLinkUpgradeAccount = 13,
  kOptionLink3 = 14,
  kOptionLinkHelp = 15,
  kOptionLinkFeedback = 16,
  kOptionLinkResendAccountLink = 17,
  kOptionLinkTermsOfService = 18,
  kOptionLinkSSOLogin = 19,
  kOptionHasPolicies = 20,
  kOptionMayUpgrade = 21,
};

}  // namespace ZEV
