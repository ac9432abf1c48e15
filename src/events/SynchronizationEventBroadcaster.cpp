/*
 * Keeps the listener list and runs the loop that the event methods share: an event method hands
 * over its log text and a call, and the loop applies that call to one listener after another. The
 * catch clauses sort failures by type, so an abort leaves the loop while other failures end only
 * one listener's turn.
 */
#include "events/SynchronizationEventBroadcaster.h"

#include <algorithm>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

SynchronizationEventBroadcaster::SynchronizationEventBroadcaster() {}

SynchronizationEventBroadcaster::~SynchronizationEventBroadcaster() {}

void SynchronizationEventBroadcaster::AddStatusListener(ListenerPtr listener) {
  boost::mutex::scoped_lock lock(mLock);
  listener->Initialize(mContext);
  mListeners.push_back(listener);
}

void SynchronizationEventBroadcaster::RemoveStatusListener(ListenerPtr listener) {
  boost::mutex::scoped_lock lock(mLock);
  // Compares the pointers, so only the very same listener object matches.
  const auto found = std::find(mListeners.begin(), mListeners.end(), listener);
  if (found != mListeners.end()) {
    mListeners.erase(found);
  }
}

void SynchronizationEventBroadcaster::Initialize(ContextPtr context) {
  mContext = context;
  for (const ListenerPtr& listener : mListeners) {
    listener->Initialize(mContext);
  }
}

void SynchronizationEventBroadcaster::FanOut(const char* signature, const EventCall& call) {
  boost::mutex::scoped_lock lock(mLock);
  for (size_t i = 0; i < mListeners.size(); ++i) {
    try {
      const ListenerPtr listener = mListeners[i];
      // The call below dereferences the pointer; skipping an empty one keeps the others served.
      if (!listener) {
        continue;
      }
      call(*listener);
    } catch (const OperationAbortedException& e) {
      // This clause must stay ahead of the ApplicationException one, which would otherwise take
      // the abort too and let the loop go on.
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncListener,
                   L"Exception in " << signature << L": "
                                    << static_cast<const ApplicationException&>(e) << L". ");
      // Unwinding releases mLock; listeners further down the list do not get this event.
      throw;
    } catch (const ApplicationException& e) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncListener,
                   L"Exception in " << signature << L": " << e << L". ");
    } catch (const std::exception& e) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncListener,
                   L"Exception in " << signature << L": " << e << L". ");
    } catch (...) {
      ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncListener,
                   L"Exception of unknown type in " << signature);
    }
  }
}

}  // namespace ZEV
