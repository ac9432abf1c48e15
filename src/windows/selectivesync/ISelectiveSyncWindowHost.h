#pragma once

namespace ZEV {

// Whom the selective-sync window reports to when it closes: the UI controller's window flow
// in the agent, a recorder in tests. The host may release the window from inside these calls
// (it must delete it later, not at once).
//
// Thread contract: main thread.
class ISelectiveSyncWindowHost {
 public:
  virtual ~ISelectiveSyncWindowHost() = default;

  // Confirmed (the select button) or closed (the close box).
  virtual void SelectFolderToSyncClosed(bool confirmed) = 0;
  // Fetching the first workspace view failed.
  virtual void ConnectionErrorEnd() = 0;
};

}  // namespace ZEV
