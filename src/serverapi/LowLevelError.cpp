/*
 * Turns a transport failure's domain, kind and code into one of three Internet exceptions. The
 * throwing function just rethrows what the making function built, so both follow the same mapping.
 */
#include "serverapi/LowLevelError.h"

#include "foundation/Exceptions.h"

namespace ZEV {

std::exception_ptr MakeLowLevelException(const std::wstring& domain,
                                         IResponseHandler::LowLevelErrorType type, int code) {
  const auto errorCode = static_cast<unsigned long>(code);
  switch (type) {
    case IResponseHandler::kConnectionFailure:
      return std::make_exception_ptr(
          InternetConnectionFailure(domain, errorCode, INTERNETCONNECTIONFAILURE));
    case IResponseHandler::kTimeout:
      return std::make_exception_ptr(InternetTimeout(domain, errorCode, INTERNETTIMEOUT));
    // kOtherFailure and values outside the enum land here, so the result is never a null pointer,
    // which rethrow_exception must not be given.
    default:
      return std::make_exception_ptr(InternetException(domain, errorCode, INTERNETEXCEPTION));
  }
}

void ThrowLowLevelError(const std::wstring& domain, IResponseHandler::LowLevelErrorType type,
                        int code) {
  std::rethrow_exception(MakeLowLevelException(domain, type, code));
}

}  // namespace ZEV
