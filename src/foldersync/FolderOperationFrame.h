#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "events/ESynchronizationDirection.h"
#include "events/IFileSynchronizationStatusListener.h"
#include "localmodel/hierarchy/IFolderHierarchy.h"
#include "localmodel/records/SynchronizedFolder.h"

namespace ZEV {

class FolderSynchronizationDelegate;
class ServerException;

// The one course that every folder operation of the delegate follows: start
// line, abort check, input checks, Before event, test point, the work itself,
// After event, recompute of the record's bits, success line, all inside a
// catch ladder that turns a failure the pass survives into false and lets the
// others travel on. Each operation describes itself in a Sheet (texts, which
// steps it has and where) and supplies its own work as small callables.
//
// Thread contract: runs on the synchronisation thread only, like the delegate.
class FolderOperationFrame {
 public:
  typedef boost::shared_ptr<SynchronizedFolder> FolderPtr;
  typedef IFileSynchronizationStatusListener Listener;

  // A state the input checks read: of the folder's record or of the parent's
  // (the last element of the path).
  enum class State {
    kLocalCurrent,
    kLocalLast,
    kRemoteCurrent,
    kRemoteLast,
    kParentLocalCurrent,
    kParentRemoteCurrent,
    kParentRemoteLast,
  };

  // Where the abort check and the Before event stand.
  enum class Order {
    kPlain,        // start line and parent outside the ladder, then the abort check
    kEarlyAbort,   // the abort check first; the ladder covers the start line too
    kEarlyBefore,  // as kPlain, with the Before event right after the abort check
  };

  enum class Ladder {
    kLocal,   // abort rethrown; every other std::exception false
    kServer,  // connection failure, refused sign-in and abort rethrown; server
              // failures rethrown when the pass's handler says so; the rest false
  };

  struct Check {
    State state;
    std::wstring text;
  };

  // The three listener events of an operation, bound to their arguments;
  // all empty for an operation without events.
  struct Events {
    std::function<void(Listener&, const FolderPtr& parent, const FolderPtr& folder)> before;
    std::function<void(Listener&, const FolderPtr& parent, const FolderPtr& folder)> after;
    std::function<void(Listener&, const FolderPtr& parent, const FolderPtr& folder,
                       const std::exception&)>
        error;
  };

  typedef void (Listener::*FolderEvent)(FolderPtr, ESynchronizationDirection);
  typedef void (Listener::*FolderErrorEvent)(FolderPtr, ESynchronizationDirection,
                                             const std::exception&);
  typedef void (Listener::*PairEvent)(FolderPtr, FolderPtr, ESynchronizationDirection);
  typedef void (Listener::*PairErrorEvent)(FolderPtr, FolderPtr, ESynchronizationDirection,
                                           const std::exception&);
  typedef void (Listener::*PlainFolderEvent)(FolderPtr);
  typedef void (Listener::*PlainFolderErrorEvent)(FolderPtr, const std::exception&);
  typedef void (Listener::*PlainPairEvent)(FolderPtr, FolderPtr);
  typedef void (Listener::*PlainPairErrorEvent)(FolderPtr, FolderPtr, const std::exception&);

  // Events of the folder alone, of parent and folder, each with or without a
  // direction.
  static Events MakeEvents(FolderEvent before, FolderEvent after, FolderErrorEvent error,
                           ESynchronizationDirection direction);
  static Events MakeEvents(PairEvent before, PairEvent after, PairErrorEvent error,
                           ESynchronizationDirection direction);
  static Events MakeEvents(PlainFolderEvent before, PlainFolderEvent after,
                           PlainFolderErrorEvent error);
  static Events MakeEvents(PlainPairEvent before, PlainPairEvent after, PlainPairErrorEvent error);

  // What the callables of one run see.
  struct Run {
    FolderSynchronizationDelegate& delegate;
    FolderPath& path;
    FolderPtr parent;  // the path's last element (empty for an empty path)
    FolderPtr folder;
    const Events& events;
    // Room for what one step hands to a later one.
    std::optional<FolderInformation> found;

    // The state, or null when it is missing.
    const FolderInformation* Get(State state) const;
    // The state; only for states the sheet's checks have tested.
    const FolderInformation& Need(State state) const { return *Get(state); }
    // Raises the operation's Error event, where it has one.
    void RaiseError(const std::exception& error) const;
    // Recomputes the folder's bits through the delegate's whole decision.
    void Recompute() const;
  };

  struct Sheet {
    std::wstring startText;
    std::wstring successText;
    Order order = Order::kPlain;
    // A level-4 line and false, with no event, unless the callable lets the
    // visit go on; runs right after the abort check.
    std::function<bool(Run&)> guard;
    std::wstring guardText;
    std::vector<Check> checks;
    // After the checks, before the Before event; false ends the operation
    // with false (the callable reports why).
    std::function<bool(Run&)> prepare;
    Events events;
    // The fault-injection test point and the state whose name it is given;
    // -1 for none.
    int testPoint = -1;
    State testPointName = State::kLocalCurrent;
    // The hierarchy call, the record's completion and the database work.
    std::function<void(Run&)> work;
    // Empties the record after the After event (operations that end a
    // folder's existence).
    bool clearAfterEvent = false;
    bool recompute = true;
    // Runs after the success line, inside the ladder; its answer is the
    // operation's result.
    std::function<bool(Run&)> followUp;

    Ladder ladder = Ladder::kLocal;
    std::wstring rethrowText;
    std::wstring serverText;  // the server ladder's ServerException clause
    std::wstring falseText;
    // Local ladder: the Error event before the level-2 line.
    bool errorFirstOnAbort = false;
    bool errorFirstOnFailure = false;
    // Server ladder: a server failure that gives false at once, without
    // asking the pass's handler (and so without being counted).
    std::function<bool(const ServerException&)> falseAtOnce;
  };

  // The operation's result; rethrows what the ladder lets through.
  static bool Execute(const Sheet& sheet, FolderSynchronizationDelegate& delegate, FolderPath& path,
                      FolderPtr folder);
};

// Renames the local folder to the first "name (n)" that neither its parent on
// disk nor the server's parent holds (nor, for a folder the server holds
// elsewhere still, its parent there), and answers the name the disk took.
std::wstring RenameLocalToFreeName(IFolderHierarchy& local, IFolderHierarchy& server,
                                   const FolderOperationFrame::Run& run);

}  // namespace ZEV
