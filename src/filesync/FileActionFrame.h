#pragma once

#include <exception>
#include <functional>

#include <boost/shared_ptr.hpp>

#include "filesync/FileSynchronizationDelegate.h"
#include "filesync/SyncEngineExceptionHandler.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

// The texts a handler logs before its error event in the network and local
// ladders; each is followed by the exception, a line end and the record.
struct LadderTexts {
  const wchar_t* rethrow;      // failures that end the pass
  const wchar_t* serverError;  // a server's refusal
  const wchar_t* returnFalse;  // anything else: the file waits for a later pass
};

// What every action handler of the file delegate shares: the folder it
// works in, its input checks, the follow-up rename and the three catch
// ladders that decide whether a failure only fails the file or ends the
// pass.
//
// The ladders are called from inside a handler's catch (...) clause and
// rethrow the exception in flight to sort it; a type a ladder does not name
// (not even std::exception) leaves the handler unchanged. Each Before event
// is closed by exactly one After or error event: once the handler has called
// Closed() (its After event is out), the ladders raise nothing and count
// nothing and let the exception travel on. What a follow-up rename lets out
// has then already been reported by the rename itself.
//
// Lives on the handler's stack, on the synchronisation thread.
class FileActionFrame {
 public:
  typedef FileSynchronizationDelegate::FilePtr FilePtr;
  typedef boost::shared_ptr<SynchronizedFolder> FolderPtr;
  // Raises the handler's error event with the caught exception; empty for
  // the handlers that have none.
  typedef std::function<void(const std::exception&)> ErrorEvent;

  FileActionFrame(FileSynchronizationDelegate& delegate, FolderPath& path, FilePtr file);

  const FolderPtr& Folder() const { return mFolder; }
  boost::shared_ptr<IFileSynchronizationStatusListener> Listener() const;

  // An input check: when the state is missing, logs `missing` with the
  // folder and the record at Error level and answers false.
  bool Require(const void* state, const wchar_t* missing) const;

  // The handler's After event is out.
  void Closed() { mClosed = true; }

  typedef bool (FileSynchronizationDelegate::*RenameHandler)(FolderPath&, FilePtr);

  // What follows a recorded operation: `after` raises the After event (the
  // frame is closed from then on), the record's actions are decided again,
  // `success` is logged with them, and the follow-up rename runs when they
  // ask for `followUpBit`. False when the follow-up failed.
  bool Succeed(const std::function<void()>& after, const wchar_t* success,
               std::uint64_t followUpBit, RenameHandler followUp);

  // Runs the rename when the record's recomputed actions ask for `bit`
  // (through the delegate's virtual table); false when it failed. Follow-ups
  // nest (a rename may call the other one back); a chain that does not settle
  // within a few steps is left for the next pass and counts as failed.
  bool FollowUpRename(std::uint64_t bit, RenameHandler rename);

  // InternetConnectionFailure, AuthenticationFailedException and
  // OperationAbortedException end the pass; a ServerException does so when
  // the pass's exception handler says so for its HTTP status; any other
  // std::exception fails the file.
  bool NetworkLadder(const LadderTexts& texts, const ErrorEvent& error);
  // OperationAbortedException ends the pass; any other std::exception fails
  // the file.
  bool LocalLadder(const LadderTexts& texts, const ErrorEvent& error);
  // The handler's own first clause for `Own` (its text, its error event,
  // false), then every other failure handed to the pass's exception handler
  // with `handled` and `flag`.
  template <class Own>
  bool TransferLadder(const wchar_t* ownText, const ErrorEvent& ownError,
                      SyncEngineExceptionHandler::ErrorEvent handled, bool flag);

  // Logs "<text><exception>", a line end and the record at Error level.
  void LogFailure(const wchar_t* text, const std::exception& error) const;

 private:
  bool Report(const wchar_t* text, const std::exception& error, const ErrorEvent& event) const;
  bool HandOver(SyncEngineExceptionHandler::ErrorEvent handled, bool flag);

  FileSynchronizationDelegate& mDelegate;
  FolderPath& mPath;
  FolderPtr mFolder;
  FilePtr mFile;
  bool mClosed = false;
};

template <class Own>
bool FileActionFrame::TransferLadder(const wchar_t* ownText, const ErrorEvent& ownError,
                                     SyncEngineExceptionHandler::ErrorEvent handled, bool flag) {
  if (mClosed) {
    throw;
  }
  try {
    throw;
  } catch (const Own& e) {
    return Report(ownText, e, ownError);
  } catch (const std::exception&) {
    return HandOver(handled, flag);
  }
}

}  // namespace ZEV
