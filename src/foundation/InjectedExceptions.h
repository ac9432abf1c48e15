#pragma once

namespace ZEV {

// Throws the exception that a fault-injection code stands for, logged as a
// throw from the fault injector; returns for the codes that stand for
// nothing. Codes:
//   3 FileNotFoundException            4 LocalFileIOException(1111111)
//   5 LocalFileAccessDeniedException   6 SQLiteDatabaseException()
//   7 UnexpectedServerResponseException
//   8 UnexpectedFileSizeException(0, 0)  9 FileTransferException()
//   10 OperationAbortedException
//   11, 12 ServerException 500 with server error code 16151, 16150
//   13..17 FileTransferException with codes 1..5
//   100..999 an HTTP status (ThrowForInjectedHTTPStatus)
//   12002 InternetTimeout, 12007 12020 12023 12029 12030 12031
//   InternetConnectionFailure, any other from 12000 InternetException
//   (all with the domain "WinInet" and the code)
//   anything else: nothing
// Any thread; takes no lock.
void ThrowForInjectedCode(int code);

// HTTP statuses as the call framework maps them: 200-299 nothing and no log
// line; otherwise logs "responseCode not success (...)" and then 304
// nothing, 401 AuthenticationFailedException, 403 ForbiddenException,
// 502/504 InternetConnectionFailure, 507 InsufficientStorageException, any
// other ServerException with that status.
void ThrowForInjectedHTTPStatus(int status);

}  // namespace ZEV
