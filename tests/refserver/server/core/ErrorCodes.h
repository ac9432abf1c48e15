#pragma once

#include "session/RequestSignatureConstants.h"

// The service's error codes as this server sends them in "errorCode".
namespace ZEVRef {
namespace ErrorCodes {

inline constexpr int kNoError = 0;

// Request signature.
inline constexpr int kSignatureClock = ZEV::RequestSignature::kClockRejectedErrorCode;  // 12000
inline constexpr int kSignatureInvalid = 12001;
inline constexpr int kSignatureMissing = 12002;

// Sign-in.
inline constexpr int kBadCredentials = 80024;
inline constexpr int kTokenInvalid = 80030;
inline constexpr int kTokenExpired = 80031;
inline constexpr int kSamlRefused = 16342;
inline constexpr int kSamlExpired = 6315;
inline constexpr int kNotRegistered = 6025;

// Requests and the workspace tree.
inline constexpr int kInvalidArgument = 16000;
inline constexpr int kReadOnly = 16003;
inline constexpr int kNotFound = 16002;
inline constexpr int kNameConflict = 16004;
inline constexpr int kInvalidName = 16005;
inline constexpr int kUnknownRevision = 16020;
inline constexpr int kRangeNotSatisfiable = 16030;

// Uploads, limits and quota.
inline constexpr int kUploadUnknown = 16100;
inline constexpr int kUploadIncomplete = 16101;
inline constexpr int kChecksumMismatch = 16102;
inline constexpr int kSizeMismatch = 16103;
inline constexpr int kFolderFull = 16151;
inline constexpr int kFileTooLarge = 16162;
inline constexpr int kQuotaExceeded = 16161;

// Accounts and sharing.
inline constexpr int kAccountExists = 16200;
inline constexpr int kSharingRefused = 16048;
inline constexpr int kNotOwner = 16049;

// Injected failure.
inline constexpr int kInjectedFault = 19999;

}  // namespace ErrorCodes
}  // namespace ZEVRef
