#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace ZEV {

class SharedUsersList;

// What the share window asks of the sharing engine; ShareManager is the engine, and every
// operation ends in one outcome on the engine's callback (see ShareManager).
//
// Thread contract: main thread only.
class IShareManager {
 public:
  virtual ~IShareManager() = default;

  virtual void GetFolderInfo(const std::wstring& localPath) = 0;
  virtual void SendInvites(const std::wstring& localPath, const std::vector<std::wstring>& emails,
                           const std::wstring& message, bool canWrite, bool requiresLogin,
                           bool requiresLoginShown) = 0;
  virtual void UpdateUsers(const std::wstring& localPath, boost::shared_ptr<SharedUsersList> users,
                           bool requiresLogin, bool setRequiresLogin) = 0;
  virtual void CompleteSharing() = 0;
};

}  // namespace ZEV
