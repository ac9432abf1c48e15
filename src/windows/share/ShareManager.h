#pragma once

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <functional>
#include <string>
#include <vector>

#include "windows/share/IShareManager.h"
#include "windows/share/SharedUser.h"

namespace ZEV {

class FolderInformation;
class IFileSynchronizationContext;
class IFileSynchronizationDatabase;
class IShareManagerCallback;
class IShareManagerHost;
class ISynchronizationContextSession;
class SharedUsersList;
class WSDeleteParticipantsCall;
class WSGetFolderInfoCall;
class WSPostParticipantsCall;
class WSPutFolderCall;
class WSPutParticipantsCall;

// The engine behind the share window, for one workspace folder at a time: reads the folder's
// sharing information and participants, invites addresses (the share flow), and removes
// participants and changes permissions (the manage flow). Each operation is a chain of
// asynchronous server calls, one in flight at a time; every outcome goes to the callback.
//
// One operation at a time: a start while a call is in flight is refused with a log line and
// no outcome, and the running operation goes on undisturbed. Server folder and participant IDs
// must be letters and digits, as the server makes them; any other ID ends the operation in
// ServerError() before anything is sent, since it goes into a request path.
//
// Thread contract: main thread only (the public operations and every call completion); no
// locks. Completions that arrive after the manager is gone are dropped.
class ShareManager : public IShareManager {
 public:
  ShareManager(boost::shared_ptr<IShareManagerHost> host,
               boost::shared_ptr<IShareManagerCallback> callback);
  ~ShareManager() override;
  ShareManager(const ShareManager&) = delete;
  ShareManager& operator=(const ShareManager&) = delete;

  // Folder information: ends in FolderDataLoaded, CanNotShareError, FolderError or ServerError.
  void GetFolderInfo(const std::wstring& localPath) override;
  void GetFolderInfoFromID(const std::wstring& serverFolderId);
  void GetFolderInfoFromLocalID(const std::wstring& localFolderId);

  // The share flow. requiresLogin is the state of the window's requires-login box and
  // requiresLoginShown whether the box is visible; an invitation with write permission never
  // changes the folder's requirement. Ends in ServerComplete, SetInvalidEmailAddress,
  // PolicyEnforcementError, ErrorWithMessage or ServerError.
  void SendInvites(const std::wstring& localPath, const std::vector<std::wstring>& emails,
                   const std::wstring& message, bool canWrite, bool requiresLogin,
                   bool requiresLoginShown) override;
  // The manage flow over the edited list: removals one by one, then the participants changed
  // to write, then those changed to read, then (with setRequiresLogin) the folder's
  // requirement. Ends in ServerComplete, PolicyEnforcementError, ErrorWithMessage or
  // ServerError.
  void UpdateUsers(const std::wstring& localPath, boost::shared_ptr<SharedUsersList> users,
                   bool requiresLogin, bool setRequiresLogin) override;
  // After ServerComplete: asks for a synchronisation pass once anything was changed.
  void CompleteSharing() override;

  // A call of this manager is in flight.
  bool IsBusy() const { return mBusy; }

 private:
  using Tree = boost::property_tree::wptree;
  using Completion = std::function<void(bool)>;

  // The host's session; empty without one (the calls then fail as server errors).
  boost::shared_ptr<ISynchronizationContextSession> Session() const;
  // Logs and answers true when an operation is running.
  bool RefusedWhileBusy(const wchar_t* operation) const;
  // Marks the manager busy and starts the call (which may complete at once).
  template <class Call>
  void Start(const boost::shared_ptr<Call>& call);
  // The completion bound to a step; dropped once the manager is gone.
  Completion Bind(void (ShareManager::*step)(bool));
  // Ends the completion's step as not busy and logs its result.
  void Completed(const wchar_t* step, bool successful);

  // The opening of both flows: refused while busy, else the folder's server ID into mFolderId.
  // False when the flow ends here.
  bool BeginFlow(const wchar_t* operation, const std::wstring& localPath);
  std::wstring FindFolderId(const std::wstring& localPath);
  // The server folder ID correlated with the local folder that `local` reads from a fresh
  // context, inside one sync.db transaction; empty on any failure (logged with signature).
  std::wstring CorrelatedFolderId(
      const wchar_t* signature,
      const std::function<bool(IFileSynchronizationContext&, IFileSynchronizationDatabase&,
                               FolderInformation&)>& local);
  // A usable server ID, else logged and false.
  bool CheckedId(const wchar_t* what, const std::wstring& id);

  void ServerCallError();
  void OnGetFolderInfoComplete(bool successful);
  void OnSendInvitesComplete(bool successful);
  // Failure of a participants call: its refusal document under `root`, if any, decides.
  void OnParticipantsCallFailed(const boost::shared_ptr<Tree>& response, const wchar_t* root);
  void HandleApiError(const Tree& element);
  void VerifyRecipients();
  void OnVerifyRecipientsComplete(bool successful);
  void DeleteUsers();
  void DeleteUser();
  void OnDeleteUserComplete(bool successful);
  void ModifyUsersToReadWrite();
  void OnModifyUsersToReadWriteComplete(bool successful);
  void ModifyUsersToRead();
  void OnModifyUsersToReadComplete(bool successful);
  // Both permission steps end here: a refusal decides the outcome, else on to `next`.
  void OnPermissionChangeComplete(const wchar_t* step, bool successful,
                                  void (ShareManager::*next)());
  // Sends the permission change of the updated participants that may (or may not) write;
  // false when there are none.
  bool SendPermissionChange(bool canWrite, void (ShareManager::*step)(bool));

  std::wstring mFolderId;
  boost::shared_ptr<SharedUsersList> mSharedUsers;
  std::vector<SharedUser> mUsersToDelete;
  std::size_t mDeleteIndex = 0;
  boost::shared_ptr<WSPostParticipantsCall> mPostParticipantsCall;
  boost::shared_ptr<WSGetFolderInfoCall> mGetFolderInfoCall;
  boost::shared_ptr<WSDeleteParticipantsCall> mDeleteParticipantsCall;
  boost::shared_ptr<WSPutParticipantsCall> mPutParticipantsCall;
  boost::shared_ptr<WSPutFolderCall> mPutFolderCall;
  bool mChangesMade = false;
  boost::shared_ptr<IShareManagerCallback> mCallback;
  bool mRequiresLogin = false;
  bool mSetRequiresLogin = false;

  boost::shared_ptr<IShareManagerHost> mHost;
  bool mBusy = false;
  // Expires with the manager; completions hold it weakly.
  boost::shared_ptr<char> mAlive;
};

// "email=" and the percent-encoded address for each address, joined by "&", in the order given.
std::wstring EmailArguments(const std::vector<std::wstring>& emails);

}  // namespace ZEV
