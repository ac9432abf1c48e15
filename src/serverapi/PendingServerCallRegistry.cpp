/*
 * Holds a shared pointer to each registered call and lets go of it in two steps: removal marks the
 * entry inactive, and a sweep queued through the marshaller later erases it. Both steps change the
 * entries under one mutex.
 */
#include "serverapi/PendingServerCallRegistry.h"

#include <boost/weak_ptr.hpp>

#include "foundation/ICrossThreadMarshaller.h"

namespace ZEV {

boost::shared_ptr<PendingServerCallRegistry> PendingServerCallRegistry::CreateInstance() {
  boost::shared_ptr<PendingServerCallRegistry> registry(new PendingServerCallRegistry());
  // Set here because inside the constructor no shared pointer owns the object yet.
  registry->self_ = registry;
  return registry;
}

PendingServerCallRegistry::PendingServerCallRegistry()
    : marshaller_(ICrossThreadMarshaller::CreateInstance()) {}

void PendingServerCallRegistry::AddPendingServerCall(boost::shared_ptr<IServerCall> call) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back(PendingCall{true, std::move(call)});
}

void PendingServerCallRegistry::RemovePendingServerCall(boost::shared_ptr<IServerCall> call) {
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (PendingCall& entry : entries_) {
      // Skipping inactive entries means that a call added twice needs two removals, one per entry.
      if (entry.active && entry.call == call) {
        entry.active = false;
        found = true;
        break;
      }
    }
  }
  if (found) {
    // A weak pointer: the registry dies with its manager, queued work must not keep it.
    const boost::weak_ptr<PendingServerCallRegistry> weak = self_;
    marshaller_->InvokeLater([weak] {
      if (const auto registry = weak.lock()) {
        registry->ClearInactiveCalls();
      }
    });
  }
}

void PendingServerCallRegistry::ClearInactiveCalls() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PendingCall> kept;
  kept.reserve(entries_.size());
  for (PendingCall& entry : entries_) {
    if (entry.active) {
      kept.push_back(std::move(entry));
    }
  }
  // After the swap kept holds the inactive entries; it is destroyed before lock, so their calls
  // are released with the mutex held.
  entries_.swap(kept);
}

size_t PendingServerCallRegistry::PendingCallCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace ZEV
