/*
 * Decides whether a failed operation lets the synchronisation pass go on or ends it. The type of
 * the caught exception selects a Handle overload, which reports to the listener through RaiseError
 * and then returns false or rethrows. Only the ServerException overload decides by state: it asks
 * RethrowHTTPException, whose count grows over the handler's lifetime.
 */
#include "filesync/SyncEngineExceptionHandler.h"

#include <utility>

#include "foundation/Log.h"

namespace ZEV {

namespace {

// From the tenth HTTP 500 of a pass on, the server is taken to be failing as
// a whole and the pass ends instead of failing operation after operation.
const std::uint32_t kTolerableHTTP500Count = 9;

}  // namespace

SyncEngineExceptionHandler::SyncEngineExceptionHandler(ListenerPtr listener)
    : mStatusListener(std::move(listener)) {}

// Leaves the HTTP 500 count as it is, so changing the listener in mid-pass does not make the pass
// more tolerant.
void SyncEngineExceptionHandler::SetStatusListener(ListenerPtr listener) {
  mStatusListener = std::move(listener);
}

bool SyncEngineExceptionHandler::RethrowHTTPException(unsigned long httpStatus) {
  bool rethrow = false;
  if (httpStatus == 500) {
    ++mHTTP500Count;
    // The count already includes this answer: the ninth 500 gives 9 > 9, false, and the tenth 10 >
    // 9, true. A 503 leaves both the count and the false answer alone, even after ten 500s.
    rethrow = mHTTP500Count > kTolerableHTTP500Count;
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
               L"HTTP error! code: " << httpStatus << L"; accumulated " << mHTTP500Count
                                     << L" errors, " << (rethrow ? L"abort" : L"continue")
                                     << L" sync cycle");
  return rethrow;
}

// The event is a pointer to a member function, so one Handle overload serves every kind of
// operation and the caller picks which listener method hears of it.
void SyncEngineExceptionHandler::RaiseError(ErrorEvent event,
                                            const boost::shared_ptr<SynchronizedFolder>& folder,
                                            const boost::shared_ptr<SynchronizedFile>& file,
                                            bool flag, const std::exception& error) {
  // Without a listener the event is dropped rather than crashing the pass in
  // the middle of its failure handling.
  if (mStatusListener) {
    ((*mStatusListener).*event)(folder, file, flag, error);
  }
}

// Denied access to a local file fails this operation alone, so the pass goes on with the others.
bool SyncEngineExceptionHandler::Handle(const LocalFileAccessDeniedException& error,
                                        ErrorEvent event,
                                        boost::shared_ptr<SynchronizedFolder> folder,
                                        boost::shared_ptr<SynchronizedFile> file, bool flag) {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
               L"File transfer exception: local file access denied");
  RaiseError(event, folder, file, flag, error);
  return false;
}

// Treated like denied access: the listener hears of it and the pass continues.
bool SyncEngineExceptionHandler::Handle(const LocalFileIOException& error, ErrorEvent event,
                                        boost::shared_ptr<SynchronizedFolder> folder,
                                        boost::shared_ptr<SynchronizedFile> file, bool flag) {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
               L"File transfer exception: local file I/O error");
  RaiseError(event, folder, file, flag, error);
  return false;
}

// Logs the code and the text of the exception as well, since the type alone does not tell what
// stopped the transfer.
bool SyncEngineExceptionHandler::Handle(const FileTransferException& error, ErrorEvent event,
                                        boost::shared_ptr<SynchronizedFolder> folder,
                                        boost::shared_ptr<SynchronizedFile> file, bool flag) {
  ZEVLOG_WRITE(
      ZEVLOG::kError, ZEVLOG::kSyncEngine,
      L"Resumable file transfer exception; code: " << error.CodeStr() << L", why: " << error);
  RaiseError(event, folder, file, flag, error);
  return false;
}

bool SyncEngineExceptionHandler::Handle(const InternetConnectionFailure& error, ErrorEvent event,
                                        boost::shared_ptr<SynchronizedFolder> folder,
                                        boost::shared_ptr<SynchronizedFile> file, bool flag) {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine, L"Internet connection failure");
  RaiseError(event, folder, file, flag, error);
  // A bare throw passes on the exception in flight with its full type, where throwing `error`
  // would copy it as the parameter's type. With no exception being handled it would call
  // std::terminate.
  throw;
}

// Ends the pass at the first occurrence, with no count of tolerated failures as for HTTP 500.
bool SyncEngineExceptionHandler::Handle(const InsufficientStorageException& error, ErrorEvent event,
                                        boost::shared_ptr<SynchronizedFolder> folder,
                                        boost::shared_ptr<SynchronizedFile> file, bool flag) {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine, L"Insufficient storage error");
  RaiseError(event, folder, file, flag, error);
  throw;
}

bool SyncEngineExceptionHandler::Handle(const AuthenticationFailedException& error,
                                        ErrorEvent event,
                                        boost::shared_ptr<SynchronizedFolder> folder,
                                        boost::shared_ptr<SynchronizedFile> file, bool flag) {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine, L"Authentication failed");
  // The listener is told before the rethrow, as nothing after the throw would run.
  RaiseError(event, folder, file, flag, error);
  throw;
}

// An abort also reaches the listener as an error event before it ends the pass.
bool SyncEngineExceptionHandler::Handle(const OperationAbortedException& error, ErrorEvent event,
                                        boost::shared_ptr<SynchronizedFolder> folder,
                                        boost::shared_ptr<SynchronizedFile> file, bool flag) {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine, L"Synchronization aborted!");
  RaiseError(event, folder, file, flag, error);
  throw;
}

bool SyncEngineExceptionHandler::Handle(const ServerException& error, ErrorEvent event,
                                        boost::shared_ptr<SynchronizedFolder> folder,
                                        boost::shared_ptr<SynchronizedFile> file, bool flag) {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine, L"HTTP error! " << error.GetHTTPResponse());
  RaiseError(event, folder, file, flag, error);
  // The listener hears of the error whichever way this goes. A 500 is counted here once per call,
  // so a caller that also passed the same failure to RethrowHTTPException would count it twice.
  if (RethrowHTTPException(error.GetHTTPResponse())) {
    throw;
  }
  return false;
}

// Taken for exception types with no closer overload. Overloads are chosen by the static type of
// the argument, so a ServerException caught as std::exception lands here and its status is not
// counted.
bool SyncEngineExceptionHandler::Handle(const std::exception& error, ErrorEvent event,
                                        boost::shared_ptr<SynchronizedFolder> folder,
                                        boost::shared_ptr<SynchronizedFile> file, bool flag) {
  RaiseError(event, folder, file, flag, error);
  return false;
}

}  // namespace ZEV
