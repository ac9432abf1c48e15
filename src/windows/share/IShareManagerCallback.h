#pragma once

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace ZEV {

class SharedUsersList;

// The outcomes of the share manager; each operation ends in exactly one of them. Called on the
// main thread.
class IShareManagerCallback {
 public:
  virtual ~IShareManagerCallback() = default;

  // The folder information was read and nothing in the folder keeps it from being shared.
  // ownedBy is the owner's user account ID.
  virtual void FolderDataLoaded(boost::shared_ptr<SharedUsersList> users,
                                const std::wstring& folderType, const std::wstring& ownedBy,
                                bool requiresLogin) = 0;
  // A successful folder-information call brought no document.
  virtual void FolderError() = 0;
  // The invitation had no address to send (the manager passes an empty list).
  virtual void SetInvalidEmailAddress(const std::vector<std::wstring>& addresses) = 0;
  // A share or manage flow finished.
  virtual void ServerComplete() = 0;
  // Any failure that is none of the refusals below, a folder without a server ID included.
  virtual void ServerError() = 0;
  // Refused by an account policy; the server's message.
  virtual void PolicyEnforcementError(const std::wstring& message) = 0;
  // Refused with a message meant for the user.
  virtual void ErrorWithMessage(const std::wstring& message) = 0;
  // A file in the folder is larger than sharing allows.
  virtual void CanNotShareError() = 0;
};

}  // namespace ZEV
