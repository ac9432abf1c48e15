/*
 * Sorts the failures of an action handler into two outcomes: false, so that one file waits, or a
 * rethrow that ends the pass. The ladders receive no exception argument; they rethrow the one in
 * flight to learn its type, so they work only while a catch clause is active. Succeed closes the
 * frame between the After event and the new decision, and from then on the ladders let exceptions
 * through untouched. A follow-up rename goes back into the delegate, and a counter per thread
 * bounds how deep that can nest.
 */
#include "filesync/FileActionFrame.h"

#include <utility>

namespace ZEV {

namespace {

// How deep follow-up renames may nest on this thread. Two sides that keep
// answering each other's name with another one would otherwise recurse
// until the stack runs out.
const int kMaxFollowUpDepth = 4;
// Each nested handler can have a frame of its own, so the depth has to be counted outside the
// frame.
thread_local int tFollowUpDepth = 0;

// Counts one nesting level for as long as it is in scope; the destructor also runs when the rename
// throws, so the count returns to its earlier value. A copy would decrement without having
// incremented, hence the deleted copies.
class FollowUpDepth {
 public:
  FollowUpDepth() { ++tFollowUpDepth; }
  ~FollowUpDepth() { --tFollowUpDepth; }
  FollowUpDepth(const FollowUpDepth&) = delete;
  FollowUpDepth& operator=(const FollowUpDepth&) = delete;
};

}  // namespace

// The path must not be empty, because its last record is read here. That folder is kept as a
// pointer of its own, while the path stays a reference and must outlive the frame.
FileActionFrame::FileActionFrame(FileSynchronizationDelegate& delegate, FolderPath& path,
                                 FilePtr file)
    : mDelegate(delegate), mPath(path), mFolder(path.back()), mFile(std::move(file)) {}

boost::shared_ptr<IFileSynchronizationStatusListener> FileActionFrame::Listener() const {
  return mDelegate.GetFileSynchronizationStatusListener();
}

bool FileActionFrame::Require(const void* state, const wchar_t* missing) const {
  if (state != nullptr) {
    return true;
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
               missing << std::endl
                       << L"Parent folder:" << std::endl
                       << mFolder << L"File:" << std::endl
                       << mFile);
  return false;
}

bool FileActionFrame::Succeed(const std::function<void()>& after, const wchar_t* success,
                              std::uint64_t followUpBit, RenameHandler followUp) {
  // The frame is still open while this runs: if the After event throws, a ladder still reports the
  // failure. Closing first would let it pass unreported.
  after();
  Closed();
  // Decided again before the follow-up, since FollowUpRename tests these fresh bits and not the
  // ones that led to the finished operation.
  mFile->SyncActions = mDelegate.GetFileSynchronizationActions(mPath, mFile);
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, success << mFile->LogSyncActions());
  return FollowUpRename(followUpBit, followUp);
}

bool FileActionFrame::FollowUpRename(std::uint64_t bit, RenameHandler rename) {
  if ((mFile->SyncActions & bit) == 0) {
    return true;
  }
  // With a limit of 4, follow-ups entered at depths 0, 1, 2 and 3 run; a fifth one nested inside
  // them finds 4 and is refused.
  if (tFollowUpDepth >= kMaxFollowUpDepth) {
    ZEVLOG_WRITE(
        ZEVLOG::kError, ZEVLOG::kSyncEngine,
        L"The names of both sides keep changing; leaving the rename for the next pass: " << mFile);
    return false;
  }
  // Must stay a named local: it has to live until the rename below has returned.
  FollowUpDepth depth;
  return (mDelegate.*rename)(mPath, mFile);
}

void FileActionFrame::LogFailure(const wchar_t* text, const std::exception& error) const {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine, text << error << std::endl << mFile);
}

bool FileActionFrame::Report(const wchar_t* text, const std::exception& error,
                             const ErrorEvent& event) const {
  // Logged before the event, so the failure is on record even if the listener throws.
  LogFailure(text, error);
  if (event) {
    event(error);
  }
  return false;
}

bool FileActionFrame::NetworkLadder(const LadderTexts& texts, const ErrorEvent& error) {
  if (mClosed) {
    throw;
  }
  try {
    // Rethrowing keeps the exception's real type for the clauses below. With no exception in
    // flight, this statement would terminate the process.
    throw;
  } catch (const InternetConnectionFailure& e) {
    Report(texts.rethrow, e, error);
    throw;
  } catch (const AuthenticationFailedException& e) {
    Report(texts.rethrow, e, error);
    throw;
  } catch (const OperationAbortedException& e) {
    Report(texts.rethrow, e, error);
    throw;
  } catch (const ServerException& e) {
    Report(texts.serverError, e, error);
    // The error event is already out here, so the listener hears of the refusal whichever way the
    // status is judged.
    if (mDelegate.GetExceptionHandler()->RethrowHTTPException(e.GetHTTPResponse())) {
      throw;
    }
    return false;
  } catch (const std::exception& e) {
    return Report(texts.returnFalse, e, error);
  }
}

// Connection and authentication failures have no clause here, so they fail just the file, unlike
// in NetworkLadder.
bool FileActionFrame::LocalLadder(const LadderTexts& texts, const ErrorEvent& error) {
  if (mClosed) {
    throw;
  }
  try {
    throw;
  } catch (const OperationAbortedException& e) {
    Report(texts.rethrow, e, error);
    throw;
  } catch (const std::exception& e) {
    return Report(texts.returnFalse, e, error);
  }
}

// The clauses look alike, but each passes its exception under its own static type, which is what
// overload resolution sees. The std::exception clause must stay last, or it would take every
// failure before the specific ones.
bool FileActionFrame::HandOver(SyncEngineExceptionHandler::ErrorEvent handled, bool flag) {
  const boost::shared_ptr<SyncEngineExceptionHandler> handler = mDelegate.GetExceptionHandler();
  try {
    throw;
  } catch (const LocalFileAccessDeniedException& e) {
    return handler->Handle(e, handled, mFolder, mFile, flag);
  } catch (const LocalFileIOException& e) {
    return handler->Handle(e, handled, mFolder, mFile, flag);
  } catch (const FileTransferException& e) {
    return handler->Handle(e, handled, mFolder, mFile, flag);
  } catch (const InternetConnectionFailure& e) {
    return handler->Handle(e, handled, mFolder, mFile, flag);
  } catch (const InsufficientStorageException& e) {
    return handler->Handle(e, handled, mFolder, mFile, flag);
  } catch (const AuthenticationFailedException& e) {
    return handler->Handle(e, handled, mFolder, mFile, flag);
  } catch (const OperationAbortedException& e) {
    return handler->Handle(e, handled, mFolder, mFile, flag);
  } catch (const ServerException& e) {
    return handler->Handle(e, handled, mFolder, mFile, flag);
  } catch (const std::exception& e) {
    return handler->Handle(e, handled, mFolder, mFile, flag);
  }
}

}  // namespace ZEV
