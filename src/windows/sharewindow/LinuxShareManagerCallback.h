#pragma once

#include <QPointer>

#include "windows/share/IShareManagerCallback.h"

namespace ZEV {

class ShareManageWindowController;

// Hands every outcome of the share manager to the share window that made it; outcomes that
// arrive after the window is gone are dropped.
//
// Thread contract: main thread only, as the share manager's outcomes.
class LinuxShareManagerCallback : public IShareManagerCallback {
 public:
  explicit LinuxShareManagerCallback(ShareManageWindowController* window) : mWindow(window) {}

  void FolderDataLoaded(boost::shared_ptr<SharedUsersList> users, const std::wstring& folderType,
                        const std::wstring& ownedBy, bool requiresLogin) override;
  void FolderError() override;
  void SetInvalidEmailAddress(const std::vector<std::wstring>& addresses) override;
  void ServerComplete() override;
  void ServerError() override;
  void PolicyEnforcementError(const std::wstring& message) override;
  void ErrorWithMessage(const std::wstring& message) override;
  void CanNotShareError() override;

 private:
  QPointer<ShareManageWindowController> mWindow;
};

}  // namespace ZEV
