#pragma once

#include <cstdint>
#include <exception>

#include <boost/shared_ptr.hpp>

#include "events/IFileSynchronizationStatusListener.h"
#include "foundation/Exceptions.h"

namespace ZEV {

class SynchronizedFile;
class SynchronizedFolder;

// The continue-or-end policy of one synchronisation pass for a failure inside
// a single file or folder operation: either the operation only counts as
// failed and the pass goes on, or the exception travels on and ends the pass.
//
// One handler serves one pass and is shared by the folder and the file
// delegate, so its count of HTTP 500 answers covers the whole pass; the next
// pass makes a new handler, which starts counting at 0 again.
//
// Not thread-safe: only the synchronisation thread running the pass calls it,
// one operation at a time.
class SyncEngineExceptionHandler {
 public:
  typedef boost::shared_ptr<IFileSynchronizationStatusListener> ListenerPtr;
  // One of the listener's file error events, such as UploadFileError.
  typedef void (IFileSynchronizationStatusListener::*ErrorEvent)(
      boost::shared_ptr<SynchronizedFolder>, boost::shared_ptr<SynchronizedFile>, bool,
      const std::exception&);

  // An empty listener drops the events; the decisions stay the same.
  explicit SyncEngineExceptionHandler(ListenerPtr listener);

  void SetStatusListener(ListenerPtr listener);

  // Counts an HTTP 500 status and answers true (the caller rethrows what it
  // is handling and the pass ends) from the tenth one on; any other status is
  // neither counted nor fatal. Logs one Error line on every call.
  bool RethrowHTTPException(unsigned long httpStatus);

  // Each overload logs its Error line (the std::exception one logs nothing),
  // raises the error event on the listener with the folder, the file, the
  // flag and the exception, and then answers false (the pass goes on) or
  // rethrows the exception in flight. So it must be called from inside the
  // catch clause that caught `error`.
  bool Handle(const LocalFileAccessDeniedException& error, ErrorEvent event,
              boost::shared_ptr<SynchronizedFolder> folder,
              boost::shared_ptr<SynchronizedFile> file, bool flag);
  bool Handle(const LocalFileIOException& error, ErrorEvent event,
              boost::shared_ptr<SynchronizedFolder> folder,
              boost::shared_ptr<SynchronizedFile> file, bool flag);
  bool Handle(const FileTransferException& error, ErrorEvent event,
              boost::shared_ptr<SynchronizedFolder> folder,
              boost::shared_ptr<SynchronizedFile> file, bool flag);
  bool Handle(const InternetConnectionFailure& error, ErrorEvent event,
              boost::shared_ptr<SynchronizedFolder> folder,
              boost::shared_ptr<SynchronizedFile> file, bool flag);
  bool Handle(const InsufficientStorageException& error, ErrorEvent event,
              boost::shared_ptr<SynchronizedFolder> folder,
              boost::shared_ptr<SynchronizedFile> file, bool flag);
  bool Handle(const AuthenticationFailedException& error, ErrorEvent event,
              boost::shared_ptr<SynchronizedFolder> folder,
              boost::shared_ptr<SynchronizedFile> file, bool flag);
  bool Handle(const OperationAbortedException& error, ErrorEvent event,
              boost::shared_ptr<SynchronizedFolder> folder,
              boost::shared_ptr<SynchronizedFile> file, bool flag);
  // Ends the pass only when RethrowHTTPException says so for its status.
  bool Handle(const ServerException& error, ErrorEvent event,
              boost::shared_ptr<SynchronizedFolder> folder,
              boost::shared_ptr<SynchronizedFile> file, bool flag);
  bool Handle(const std::exception& error, ErrorEvent event,
              boost::shared_ptr<SynchronizedFolder> folder,
              boost::shared_ptr<SynchronizedFile> file, bool flag);

 private:
  void RaiseError(ErrorEvent event, const boost::shared_ptr<SynchronizedFolder>& folder,
                  const boost::shared_ptr<SynchronizedFile>& file, bool flag,
                  const std::exception& error);

  ListenerPtr mStatusListener;
  std::uint32_t mHTTP500Count = 0;
};

}  // namespace ZEV
