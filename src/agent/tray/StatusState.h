#pragma once

#include <QString>

#include "agent/tray/StatusFacts.h"

namespace ZEV {

// The status item's state and how it looks: pure rules over StatusFacts.
//
// States: 0 signed out, 1 signed in (shown, never derived), 2 all synchronised, 3 a pass is
// running, 4 not synchronised without an error, 5 an error condition holds, 6 paused.
class StatusState {
 public:
  enum State {
    kSignedOut = 0,
    kSignedIn = 1,
    kSynchronized = 2,
    kSyncing = 3,
    kNotSynchronized = 4,
    kError = 5,
    kPaused = 6,
  };

  // The first rule that applies: signed out, paused, syncing, an error, then synchronised or
  // not.
  static int Derive(const StatusFacts& facts);
  // The image kind of a state (LinuxIconUtils); -1 for a state without an image.
  static int ImageKind(int state);
  // The tooltip's key (formatted where it carries a number), untranslated; empty for a state
  // without a tooltip.
  static QString ToolTipKey(int state, const StatusFacts& facts);
};

}  // namespace ZEV
