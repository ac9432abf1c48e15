/*
 * Turns a numeric fault code into a thrown exception, so that error handling can be exercised
 * without a real failure. ThrowForInjectedCode settles the small codes itself and passes
 * three-digit ones to the HTTP mapping and those from 12000 to the internet mapping. Each throw
 * goes through ZEV_THROW, which logs before it throws; codes without a meaning fall through and
 * return.
 */
#include "foundation/InjectedExceptions.h"

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

namespace {

// The faults imitate the errors of the platform the tests were first written
// for; the domain keeps them recognisable in logs.
constexpr const wchar_t* kInjectedInternetDomain = L"WinInet";

bool IsConnectionFailureCode(int code) {
  switch (code) {
    case 12007:
    case 12020:
    case 12023:
    case 12029:
    case 12030:
    case 12031:
      return true;
    default:
      return false;
  }
}

// Does not return: what is neither the timeout nor a connection failure ends in the general
// exception, so 12001 gives InternetException with error code 12001.
void ThrowForInternetCode(int code) {
  const unsigned long errorCode = static_cast<unsigned long>(code);
  if (code == 12002) {
    ZEV_THROW(ZEVLOG::kExceptGen,
              InternetTimeout(kInjectedInternetDomain, errorCode, INTERNETTIMEOUT));
  }
  if (IsConnectionFailureCode(code)) {
    ZEV_THROW(ZEVLOG::kExceptGen, InternetConnectionFailure(kInjectedInternetDomain, errorCode,
                                                            INTERNETCONNECTIONFAILURE));
  }
  ZEV_THROW(ZEVLOG::kExceptGen,
            InternetException(kInjectedInternetDomain, errorCode, INTERNETEXCEPTION));
}

}  // namespace

void ThrowForInjectedHTTPStatus(int status) {
  if (status >= 200 && status < 300) {
    return;
  }
  // Logged before the switch, so 304 leaves an error line although it throws nothing.
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kServerCall,
               L"responseCode not success (" << status << L") for call " << status);
  const unsigned long httpStatus = static_cast<unsigned long>(status);
  switch (status) {
    case 304:
      return;
    // No break is needed from here on, because ZEV_THROW always leaves by its throw statement.
    case 401:
      ZEV_THROW(ZEVLOG::kExceptGen,
                AuthenticationFailedException(httpStatus, AUTHENTICATIONFAILEDEXCEPTION));
    case 403:
      ZEV_THROW(ZEVLOG::kExceptGen, ForbiddenException());
    case 502:
    case 504:
      ZEV_THROW(ZEVLOG::kExceptGen,
                InternetConnectionFailure(L"", httpStatus, INTERNETCONNECTIONFAILURE));
    case 507:
      ZEV_THROW(ZEVLOG::kExceptGen, InsufficientStorageException());
    default:
      ZEV_THROW(ZEVLOG::kExceptGen, ServerException(httpStatus, detail::SERVEREXCEPTION));
  }
}

void ThrowForInjectedCode(int code) {
  switch (code) {
    case 3:
      ZEV_THROW(ZEVLOG::kExceptGen, FileNotFoundException());
    case 4:
      ZEV_THROW(ZEVLOG::kExceptGen, LocalFileIOException(1111111));
    case 5:
      ZEV_THROW(ZEVLOG::kExceptGen, LocalFileAccessDeniedException());
    case 6:
      ZEV_THROW(ZEVLOG::kExceptGen, SQLiteDatabaseException());
    case 7:
      ZEV_THROW(ZEVLOG::kExceptGen, UnexpectedServerResponseException());
    case 8:
      ZEV_THROW(ZEVLOG::kExceptGen, UnexpectedFileSizeException(0, 0));
    case 9:
      ZEV_THROW(ZEVLOG::kExceptGen, FileTransferException());
    case 10:
      ZEV_THROW(ZEVLOG::kExceptGen, OperationAbortedException());
    case 11:
      ZEV_THROW(ZEVLOG::kExceptGen, ServerException(500, 16151, L"", L"", 500, L""));
    case 12:
      ZEV_THROW(ZEVLOG::kExceptGen, ServerException(500, 16150, L"", L"", 500, L""));
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
      // Subtracting 12 maps the codes onto the error types 1 to 5: 13 gives 1 and 17 gives 5.
      ZEV_THROW(ZEVLOG::kExceptGen,
                FileTransferException(static_cast<FileTransferException::ErrorType>(code - 12),
                                      FILETRANSFEREXCEPTION));
    default:
      break;
  }
  // Codes such as 2, 18 or 1000 match neither range and return quietly, while 200 enters the HTTP
  // mapping and returns from there.
  if (code >= 100 && code <= 999) {
    ThrowForInjectedHTTPStatus(code);
  } else if (code >= 12000) {
    ThrowForInternetCode(code);
  }
}

}  // namespace ZEV
