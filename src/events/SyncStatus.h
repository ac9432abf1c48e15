#pragma once

#include <cstdint>

#include "events/SynchronizationState.h"

namespace ZEV {

// The cached state of one workspace path: the unsynchronised items and the
// transfers under way counted for it (its own and, by propagation, its
// descendants'), and two flags. Counts may go negative; the state rule reads
// them as they are. A plain value.
struct SyncStatus {
  std::int32_t outOfSync = 0;
  std::int32_t pending = 0;
  bool neverSynched = false;
  bool localContent = false;

  // Local content 3, never synchronised 4, any transfer counted (negative
  // included) 1, no unsynchronised item 2, else 0.
  ZEVSynchronizationState GetSyncState() const {
    if (localContent) {
      return ZEVLocalContentOnly;
    }
    if (neverSynched) {
      return ZEVNeverSynced;
    }
    if (pending != 0) {
      return ZEVSynchronizing;
    }
    return outOfSync <= 0 ? ZEVSynchronized : ZEVOutOfSync;
  }
};

}  // namespace ZEV
