#pragma once

#include <exception>
#include <string>

#include "serverapi/IResponseHandler.h"

namespace ZEV {

// The domain of every transport failure raised on this platform: the codes
// that travel with it are libcurl's CURLcode values.
inline constexpr const wchar_t* kInternetDomain = L"libcurl";

// InternetConnectionFailure (type 1), InternetTimeout (type 2) or, for any
// other type, InternetException, each with its name text.
std::exception_ptr MakeLowLevelException(const std::wstring& domain,
                                         IResponseHandler::LowLevelErrorType type, int code);
[[noreturn]] void ThrowLowLevelError(const std::wstring& domain,
                                     IResponseHandler::LowLevelErrorType type, int code);

}  // namespace ZEV
