#pragma once

// The fixed texts of the server REST API and the two strings every server
// call is built from: the request path that goes into the URL
// (GetMethodString) and the signature input, method text plus path
// (GetAPIPathString). "%s" marks an identifier slot, filled in order.
//
// The application key of the request signature is a setting of the
// authentication layer (session/RequestSignatureConstants.h), not a constant
// here.

#include <string>

#include "foundation/PreferenceKeys.h"

namespace ZEV {
namespace ZOAPI {

inline constexpr const wchar_t* kAPISecurityHeader = L"X-Zqi-Signature";
inline constexpr const wchar_t* kForceSecurityParameter = L"requireApiSecurity";

inline constexpr const wchar_t* kGetSystemLinks = L"/system/links";
inline constexpr const wchar_t* kGetUpdates = L"/system/updates";
inline constexpr const wchar_t* kLogException = L"/system/logging";
inline constexpr const wchar_t* kSendStatistics = L"/system/statistics";
inline constexpr const wchar_t* kCreateUser = L"/a2/users";
inline constexpr const wchar_t* kGetPolicies = L"/policies";
inline constexpr const wchar_t* kGetSsoToken = L"/users/ssotoken";
inline constexpr const wchar_t* kGetUser = L"/a2/users";
inline constexpr const wchar_t* kGetLoginToken = L"/users/logintoken";
inline constexpr const wchar_t* kGetLoginSAML = L"/users/login-saml";
inline constexpr const wchar_t* kGetAuthModes = L"/users/auth-modes";
inline constexpr const wchar_t* kGetCompleteView = L"/workspace/completeView";
inline constexpr const wchar_t* kGetCreateWorkspace = L"/workspace";
// Request path of the user-settings option; arguments are joined to it with "&".
inline constexpr const wchar_t* kGetSettings = L"/workspace/settings?";
// Signature path of the same call.
inline constexpr const wchar_t* kGetSettingsPath = L"/workspace/settings";
inline constexpr const wchar_t* kWorkspaceChangesSinceVersion = L"/workspace/changes";
inline constexpr const wchar_t* kWorkspaceChangesSinceVersionV2 = L"/a2/workspace/changes";

inline constexpr const wchar_t* kAddFolderParticipants = L"/folders/%s/participants";
inline constexpr const wchar_t* kCreateFolder = L"/folders/";
inline constexpr const wchar_t* kDeleteFolder = L"/folders/%s";
inline constexpr const wchar_t* kDeleteFolderParticipant = L"/folders/%s/participants/%s";
inline constexpr const wchar_t* kGetFolderContents = L"/folders/%s/contents";
inline constexpr const wchar_t* kGetFolderInfo = L"/folders/%s";
inline constexpr const wchar_t* kGetParticipants = L"/folders/%s/participants";
inline constexpr const wchar_t* kMoveFolder = L"/folders/%s/parent";
inline constexpr const wchar_t* kPutFolder = L"/folders/%s";
inline constexpr const wchar_t* kRenameFolder = L"/folders/%s";
inline constexpr const wchar_t* kUpdateParticipantPermissions = L"/folders/%s/participants";

inline constexpr const wchar_t* kDeleteServerFile = L"/files/%s";
inline constexpr const wchar_t* kDownloadServerFile = L"/files/%s/revisions/%s/data";
inline constexpr const wchar_t* kFinalizeCreateServerFile = L"/files/";
inline constexpr const wchar_t* kFinalizeUpdateServerFile = L"/files/%s";
inline constexpr const wchar_t* kMoveServerFile = L"/files/%s/parent";
inline constexpr const wchar_t* kRenameServerFile = L"/files/%s";
inline constexpr const wchar_t* kStartFTFUpload = L"/files/data";

inline constexpr const wchar_t* kPOST = L"POST";
inline constexpr const wchar_t* kPUT = L"PUT";
inline constexpr const wchar_t* kGET = L"GET";
inline constexpr const wchar_t* kDELETE = L"DELETE";
inline constexpr const wchar_t* kTRACE = L"TRACE";

inline constexpr const wchar_t* kUnivIdFilePropertyLC = L"universalid";
inline constexpr const wchar_t* kUnivIdFileProperty = L"universalId";
inline constexpr const wchar_t* kFolderID = L"folderId";

// The standard elements of every answer.
inline constexpr const wchar_t* kStdErrorCode = L"errorCode";
inline constexpr const wchar_t* kStdTxnCode = L"txnId";
inline constexpr const wchar_t* kStdStatusMessage = L"message";
inline constexpr const wchar_t* kStdHttpCode = L"httpStatusCode";
inline constexpr const wchar_t* kStdHttpStr = L"httpStatus";

inline constexpr const wchar_t* kFileDateCreationTime = L"clientCreateDate";
inline constexpr const wchar_t* kFileDateLastModifiedTime = L"clientUpdateDate";

// The application context in front of every request path: "/zqi" while the
// preference "UseZQI" (default true) is true, "/v3" otherwise. Read from the
// preferences on the first call and kept for the life of the process, so a
// change takes effect at the next start. The first call is deferred to first
// use rather than static initialisation so that it reads the preference store
// the process is really configured with.
const wchar_t* GetApplicationContext();
// The context that the given preference value selects.
const wchar_t* ApplicationContextFor(bool useZQI);

// Request path: the application context followed by the path. Without
// identifiers no formatting happens (a "%" stays); with them each "%s" takes
// the next identifier, percent-encoded as one path segment.
std::wstring GetMethodString(const wchar_t* path);
std::wstring GetMethodString(const wchar_t* path, const std::wstring& a);
std::wstring GetMethodString(const wchar_t* path, const std::wstring& a, const std::wstring& b);

// Signature input: the method text followed directly by the path, without the
// application context. Identifiers go in unencoded: the signature covers the
// path as the server decodes it.
std::wstring GetAPIPathString(const wchar_t* verb, const wchar_t* path);
std::wstring GetAPIPathString(const wchar_t* verb, const wchar_t* path, const std::wstring& a);
std::wstring GetAPIPathString(const wchar_t* verb, const wchar_t* path, const std::wstring& a,
                              const std::wstring& b);

}  // namespace ZOAPI
}  // namespace ZEV
