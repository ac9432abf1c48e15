/*
 * Forwards the start and end of a pass to the shared application delegate, and drops them while
 * Shared() returns null.
 */
#include "agent/tray/StatusArea.h"

#include "agent/ZEVLinuxAppDelegate.h"

namespace ZEV {

void StatusArea::OnSynchronizationStarted() {
  if (ZEVLinuxAppDelegate* delegate = ZEVLinuxAppDelegate::Shared()) {
    delegate->OnSynchronizationStarted();
  }
}

void StatusArea::OnSynchronizationComplete() {
  if (ZEVLinuxAppDelegate* delegate = ZEVLinuxAppDelegate::Shared()) {
    delegate->OnSynchronizationFinished();
  }
}

}  // namespace ZEV
