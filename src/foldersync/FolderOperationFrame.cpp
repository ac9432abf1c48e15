/*
 * Runs a folder operation described by a Sheet as a fixed series of steps and turns exceptions
 * into a result or a rethrow. Execute gathers the arguments into one Run, which the steps and the
 * sheet's callables share, then enters the ladder the sheet names. Both ladders call Steps, which
 * stops with false at the first refusing step, so the After event and the success line are reached
 * only once the work has returned. The MakeEvents overloads wrap listener methods of different
 * signatures into one callable shape. RenameLocalToFreeName is a separate helper that works on the
 * same Run.
 */
#include "foldersync/FolderOperationFrame.h"

#include <vector>

#include "filesync/FreeName.h"

#include "foldersync/FolderSynchronizationDelegate.h"
#include "foundation/ExceptionGenerator.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

namespace {

typedef FolderOperationFrame Frame;

void LogStart(const Frame::Sheet& sheet, const SynchronizedFolder& folder) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, sheet.startText << folder.LogSyncActions());
}

void RaiseBefore(const Frame::Run& run) {
  // An operation without events leaves this callable empty, and calling an empty std::function
  // throws std::bad_function_call.
  if (run.events.before) {
    run.events.before(*run.delegate.GetFileSynchronizationStatusListener(), run.parent, run.folder);
  }
}

void RaiseAfter(const Frame::Run& run) {
  if (run.events.after) {
    run.events.after(*run.delegate.GetFileSynchronizationStatusListener(), run.parent, run.folder);
  }
}

// The failure line of a catch clause: the clause's text, the exception as
// the clause prints it, then the record.
template <class Printed>
void LogFailure(const std::wstring& text, const Printed& error, const Frame::FolderPtr& folder) {
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine, text << error << L"\n" << folder);
}

// One clause of the local ladder: line and Error event in the sheet's order.
template <class Printed>
void ReportLocal(const Frame::Run& run, bool errorFirst, const std::wstring& text,
                 const Printed& printed, const std::exception& error) {
  if (errorFirst) {
    run.RaiseError(error);
  }
  LogFailure(text, printed, run.folder);
  if (!errorFirst) {
    run.RaiseError(error);
  }
}

// Everything after the ladder is entered.
bool Steps(const Frame::Sheet& sheet, Frame::Run& run) {
  // Stands inside the ladder, so an abort thrown here is logged and raised as an Error event like
  // one thrown by the work.
  run.delegate.CheckAborted();
  if (sheet.order == Frame::Order::kEarlyAbort) {
    LogStart(sheet, *run.folder);
  }
  if (sheet.order == Frame::Order::kEarlyBefore) {
    RaiseBefore(run);
  }
  if (sheet.guard && !sheet.guard(run)) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine, sheet.guardText << L"\n" << run.folder);
    return false;
  }
  // The first missing state ends the operation, in the sheet's order. Need dereferences without a
  // test, so each state that a later step takes through it has to be listed here.
  for (const Frame::Check& check : sheet.checks) {
    if (run.Get(check.state) == nullptr) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                   check.text << L"\n"
                              << L"Parent folder:" << L"\n"
                              << run.parent << L"Folder:" << L"\n"
                              << run.folder);
      return false;
    }
  }
  // Whatever this callable stores in run.found is there for the work, since both receive the same
  // Run.
  if (sheet.prepare && !sheet.prepare(run)) {
    return false;
  }
  if (sheet.order != Frame::Order::kEarlyBefore) {
    RaiseBefore(run);
  }
  // Zero is a valid test point; only negative values skip the call. The state in testPointName is
  // dereferenced here, so it must be among the checks when a test point is set.
  if (sheet.testPoint >= 0) {
    ExceptionGenerator::Instance()->GenException(sheet.testPoint,
                                                 run.Need(sheet.testPointName).GetFolderName());
  }
  // Failure is signalled by throwing, as there is no return value. A throw skips the After event,
  // the clearing, the recompute and the success line, and the ladder raises Error instead.
  sheet.work(run);
  RaiseAfter(run);
  // Clearing waits until the listener has had the After event, which still shows it the record's
  // contents.
  if (sheet.clearAfterEvent) {
    run.folder->Clear();
  }
  // Comes before the success line so that the line prints the newly computed actions.
  if (sheet.recompute) {
    run.Recompute();
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               sheet.successText << run.folder->LogSyncActions());
  // The After event is already out at this point, so an exception from this callable makes an
  // Error event follow it.
  if (sheet.followUp) {
    return sheet.followUp(run);
  }
  return true;
}

bool LocalLadder(const Frame::Sheet& sheet, Frame::Run& run) {
  try {
    return Steps(sheet, run);
  } catch (const OperationAbortedException& e) {
    // The cast only selects the type the log line prints; the listener still receives the
    // exception as caught.
    ReportLocal(run, sheet.errorFirstOnAbort, sheet.rethrowText,
                static_cast<const ApplicationException&>(e), e);
    throw;
  } catch (const std::exception& e) {
    ReportLocal(run, sheet.errorFirstOnFailure, sheet.falseText, e, e);
    return false;
  }
}

// Clauses are tried from top to bottom, so the specific exceptions must stay above ServerException
// and std::exception, or their rethrow would be lost. Each clause logs first and then raises
// Error; the sheet's errorFirst flags have no effect here. Something thrown that is not a
// std::exception passes through with neither.
bool ServerLadder(const Frame::Sheet& sheet, Frame::Run& run) {
  try {
    return Steps(sheet, run);
  } catch (const InternetConnectionFailure& e) {
    LogFailure(sheet.rethrowText, e, run.folder);
    run.RaiseError(e);
    throw;
  } catch (const AuthenticationFailedException& e) {
    LogFailure(sheet.rethrowText, static_cast<const ServerException&>(e), run.folder);
    run.RaiseError(e);
    throw;
  } catch (const OperationAbortedException& e) {
    LogFailure(sheet.rethrowText, static_cast<const ApplicationException&>(e), run.folder);
    run.RaiseError(e);
    throw;
  } catch (const ServerException& e) {
    LogFailure(sheet.serverText, e, run.folder);
    run.RaiseError(e);
    if (sheet.falseAtOnce && sheet.falseAtOnce(e)) {
      return false;
    }
    // Reached after the failure has been logged and raised, so the handler's answer decides only
    // between rethrowing and false.
    if (run.delegate.GetExceptionHandler()->RethrowHTTPException(e.GetHTTPResponse())) {
      throw;
    }
    return false;
  } catch (const std::exception& e) {
    LogFailure(sheet.falseText, e, run.folder);
    run.RaiseError(e);
    return false;
  }
}

}  // namespace

const FolderInformation* FolderOperationFrame::Run::Get(State state) const {
  // A state is resolved in two steps: first the record, then the checkpoint and its current or
  // last folder. For example, kParentRemoteLast takes the parent and then its RemoteCheckpoint's
  // last folder. A new parent state must be added to this condition too, or it would silently read
  // the folder's own record.
  const SynchronizedFolder* record = state == State::kParentLocalCurrent ||
                                             state == State::kParentRemoteCurrent ||
                                             state == State::kParentRemoteLast
                                         ? parent.get()
                                         : folder.get();
  // The parent is null for an empty path, so its states count as missing instead of being
  // dereferenced.
  if (record == nullptr) {
    return nullptr;
  }
  switch (state) {
    case State::kLocalCurrent:
    case State::kParentLocalCurrent:
      return record->LocalCheckpoint.GetCurrentFolder();
    case State::kLocalLast:
      return record->LocalCheckpoint.GetLastFolder();
    case State::kRemoteCurrent:
    case State::kParentRemoteCurrent:
      return record->RemoteCheckpoint.GetCurrentFolder();
    case State::kRemoteLast:
    case State::kParentRemoteLast:
      return record->RemoteCheckpoint.GetLastFolder();
  }
  return nullptr;
}

void FolderOperationFrame::Run::RaiseError(const std::exception& error) const {
  if (events.error) {
    events.error(*delegate.GetFileSynchronizationStatusListener(), parent, folder, error);
  }
}

// Const covers the Run's pointer and not the record behind it, so SyncActions can be replaced
// here.
void FolderOperationFrame::Run::Recompute() const {
  folder->SyncActions = delegate.GetFolderSynchronizationActions(path, folder);
}

// The lambdas capture the method pointers and the direction by value, so the Events stay usable
// after this call returns. The parent is dropped, as these listener methods take only the folder.
// An operation without events should leave its Events empty: a null method pointer passed here
// would still give a callable that tests as set.
FolderOperationFrame::Events FolderOperationFrame::MakeEvents(FolderEvent before, FolderEvent after,
                                                              FolderErrorEvent error,
                                                              ESynchronizationDirection direction) {
  Events events;
  events.before = [=](Listener& l, const FolderPtr&, const FolderPtr& f) {
    (l.*before)(f, direction);
  };
  events.after = [=](Listener& l, const FolderPtr&, const FolderPtr& f) {
    (l.*after)(f, direction);
  };
  events.error = [=](Listener& l, const FolderPtr&, const FolderPtr& f, const std::exception& e) {
    (l.*error)(f, direction, e);
  };
  return events;
}

FolderOperationFrame::Events FolderOperationFrame::MakeEvents(PairEvent before, PairEvent after,
                                                              PairErrorEvent error,
                                                              ESynchronizationDirection direction) {
  Events events;
  // The parent is handed on as it is, so for an empty path the listener receives a null pointer.
  events.before = [=](Listener& l, const FolderPtr& p, const FolderPtr& f) {
    (l.*before)(p, f, direction);
  };
  events.after = [=](Listener& l, const FolderPtr& p, const FolderPtr& f) {
    (l.*after)(p, f, direction);
  };
  events.error = [=](Listener& l, const FolderPtr& p, const FolderPtr& f, const std::exception& e) {
    (l.*error)(p, f, direction, e);
  };
  return events;
}

FolderOperationFrame::Events FolderOperationFrame::MakeEvents(PlainFolderEvent before,
                                                              PlainFolderEvent after,
                                                              PlainFolderErrorEvent error) {
  Events events;
  events.before = [=](Listener& l, const FolderPtr&, const FolderPtr& f) { (l.*before)(f); };
  events.after = [=](Listener& l, const FolderPtr&, const FolderPtr& f) { (l.*after)(f); };
  events.error = [=](Listener& l, const FolderPtr&, const FolderPtr& f, const std::exception& e) {
    (l.*error)(f, e);
  };
  return events;
}

FolderOperationFrame::Events FolderOperationFrame::MakeEvents(PlainPairEvent before,
                                                              PlainPairEvent after,
                                                              PlainPairErrorEvent error) {
  Events events;
  events.before = [=](Listener& l, const FolderPtr& p, const FolderPtr& f) { (l.*before)(p, f); };
  events.after = [=](Listener& l, const FolderPtr& p, const FolderPtr& f) { (l.*after)(p, f); };
  events.error = [=](Listener& l, const FolderPtr& p, const FolderPtr& f, const std::exception& e) {
    (l.*error)(p, f, e);
  };
  return events;
}

bool FolderOperationFrame::Execute(const Sheet& sheet, FolderSynchronizationDelegate& delegate,
                                   FolderPath& path, FolderPtr folder) {
  // Calling back() on an empty path is undefined, hence the test. The parent is held as a shared
  // pointer of its own, so it stays alive if a step changes the path. The events are held by
  // reference, so the sheet must last for the whole call.
  Run run{delegate,          path,         path.empty() ? FolderPtr() : path.back(),
          std::move(folder), sheet.events, std::nullopt};
  // The start line dereferences the folder, so it must not be null. An exception from this line
  // goes straight to the caller without an Error event, because the ladder has not been entered.
  if (sheet.order != Order::kEarlyAbort) {
    LogStart(sheet, *run.folder);
  }
  return sheet.ladder == Ladder::kLocal ? LocalLadder(sheet, run) : ServerLadder(sheet, run);
}

// Requires a local current state. Writes no database row: only the disk and the record's local
// checkpoint are changed.
std::wstring RenameLocalToFreeName(IFolderHierarchy& local, IFolderHierarchy& server,
                                   const FolderOperationFrame::Run& run) {
  using State = FolderOperationFrame::State;
  const FolderInformation current = run.Need(State::kLocalCurrent);
  const FolderInformation* localParent = run.Get(State::kParentLocalCurrent);
  std::vector<FolderInformation> serverParents;
  const FolderInformation* target = run.Get(State::kParentRemoteCurrent);
  if (target != nullptr) {
    serverParents.push_back(*target);
  }
  const FolderInformation* serverCurrent = run.Get(State::kRemoteCurrent);
  // Adds a second server parent only when it differs from the target. With target ID 7 and the
  // folder still under 4, both are searched; with both at 7, one is enough.
  if (serverCurrent != nullptr &&
      (target == nullptr || serverCurrent->GetParentFolderID() != target->GetFolderID())) {
    // The server's hierarchy reads only the ID of the folder it looks in.
    FolderInformation serverParent;
    serverParent.SetFolderID(serverCurrent->GetParentFolderID());
    serverParents.push_back(serverParent);
  }
  // The callable answers true for a taken name, the reverse of IsUniqueName. The disk is asked
  // first, so a name taken there costs no server query. A name free on disk but held by either
  // server parent is still passed over.
  const std::wstring name =
      FirstFreeName(current.GetFolderName(), false, [&](const std::wstring& candidate) {
        if (localParent != nullptr && !local.IsUniqueName(*localParent, candidate)) {
          return true;
        }
        for (const FolderInformation& serverParent : serverParents) {
          if (!server.IsUniqueName(serverParent, candidate)) {
            return true;
          }
        }
        return false;
      });
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSyncEngine,
               L"Folder name taken on the server. Renaming local folder to "
                   << name << L": " << run.folder->LogInfo());
  // If the rename throws, the checkpoint keeps its old state. The name is returned from the
  // hierarchy's answer, which may differ from the one requested.
  const FolderInformation renamed = local.RenameFolder(current, name);
  run.folder->LocalCheckpoint.SetCurrentFolder(&renamed);
  return renamed.GetFolderName();
}

}  // namespace ZEV
