/*
 * Turns a local folder into its server folder ID through the synchronisation database, then runs a
 * chain of asynchronous calls on it, where each completion either starts the next step or reports
 * the outcome to the callback. Inviting is one call followed by the requires-login step; managing
 * goes through removals, changes to write and changes to read before that same step, and passes
 * over a stage that has nothing to send. The steps share their state through members such as
 * mFolderId and mSharedUsers, so mBusy, set in Start and cleared in Completed, must keep a second
 * operation out until the chain has ended.
 */
#include "windows/share/ShareManager.h"

#include <algorithm>
#include <boost/optional.hpp>

#include "filesync/IFileSynchronizationDelegate.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"
#include "localdb/DatabaseTransaction.h"
#include "localdb/IFileSynchronizationDatabase.h"
#include "localmodel/hierarchy/ILocalFileHierarchy.h"
#include "serverapi/ServerSynchronizationContext.h"
#include "serverapi/calls/WSDeleteParticipantsCall.h"
#include "serverapi/calls/WSGetFolderInfoCall.h"
#include "serverapi/calls/WSPostParticipantsCall.h"
#include "serverapi/calls/WSPutFolderCall.h"
#include "serverapi/calls/WSPutParticipantsCall.h"
#include "windows/share/IShareManagerCallback.h"
#include "windows/share/IShareManagerHost.h"
#include "windows/share/SharedUsersList.h"

namespace ZEV {

namespace {

// Codes compared with numbers in the server's answers: the first with the reasons a folder cannot
// be shared, the other three with the errorCode of a refused participants call. An errorCode
// outside those three ends as a plain server error.
constexpr long kCannotShareFileTooLarge = 16173;
constexpr long kPolicyEnforcement = 16159;
constexpr long kPolicyEnforcementOther = 16160;
constexpr long kErrorWithMessage = 16048;

// Elements under which a refusal is looked up: the first for the invitation call, the second for
// both permission changes.
constexpr const wchar_t* kInviteRoot = L"inviteParticipantsResponse";
constexpr const wchar_t* kUpdateRoot = L"updateParticipantPermissionsResponse";

// Letters and digits only, as the server makes its IDs: anything else could change the target
// of the request path it goes into.
bool IsServerId(const std::wstring& id) {
  // The empty test is needed because all_of is true for an empty range. The ranges are spelled out
  // so that the result does not depend on the locale: "12ab" passes, "12/ab" and "12 ab" do not.
  return !id.empty() && std::all_of(id.begin(), id.end(), [](wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
  });
}

}  // namespace

std::wstring EmailArguments(const std::vector<std::wstring>& emails) {
  std::wstring text;
  for (const std::wstring& email : emails) {
    // The separator goes in front of each address but the first, so two addresses a and b give
    // "email=a&email=b" and an empty list gives an empty text.
    if (!text.empty()) {
      text += L"&";
    }
    text += FormArgument(L"email", email);
  }
  return text;
}

// The character behind mAlive is never read; only its lifetime counts. The manager keeps the sole
// strong reference, so the weak ones handed out by Bind expire when it is destroyed.
ShareManager::ShareManager(boost::shared_ptr<IShareManagerHost> host,
                           boost::shared_ptr<IShareManagerCallback> callback)
    : mCallback(std::move(callback)), mHost(std::move(host)), mAlive(new char(0)) {}

ShareManager::~ShareManager() = default;

boost::shared_ptr<ISynchronizationContextSession> ShareManager::Session() const {
  return mHost ? mHost->GetSession() : boost::shared_ptr<ISynchronizationContextSession>();
}

bool ShareManager::RefusedWhileBusy(const wchar_t* operation) const {
  if (mBusy) {
    ZEVLOG_WRITE(
        ZEVLOG::kWarn, ZEVLOG::kShareInterface,
        L"ShareManager::" << operation << L" refused: another share operation is in flight");
  }
  return mBusy;
}

template <class Call>
void ShareManager::Start(const boost::shared_ptr<Call>& call) {
  // Set before the call goes out, because a call that completes at once runs its completion inside
  // ExecuteCall. Setting it afterwards would leave the manager busy with nothing in flight.
  mBusy = true;
  call->ExecuteCall();
}

ShareManager::Completion ShareManager::Bind(void (ShareManager::*step)(bool)) {
  // The completion holds the manager as a plain pointer and so does not keep it alive; the weak
  // token must be tested before that pointer is used. Test and call need no lock, since
  // completions and destruction share the main thread.
  const boost::weak_ptr<char> alive = mAlive;
  return [this, alive, step](bool successful) {
    if (!alive.expired()) {
      (this->*step)(successful);
    }
  };
}

void ShareManager::Completed(const wchar_t* step, bool successful) {
  // Cleared before the step does anything else, so that the step can start the next call and a
  // callback can start a new operation without being refused.
  mBusy = false;
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kShareInterface,
               L"ShareManager::" << step << L" successful = " << (successful ? L"true" : L"false"));
}

bool ShareManager::CheckedId(const wchar_t* what, const std::wstring& id) {
  if (IsServerId(id)) {
    return true;
  }
  ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kShareInterface,
               L"ShareManager: unusable " << what << L" \"" << id << L"\", nothing sent");
  return false;
}

// Supplies the database work common to both look-ups; `local` only has to fill in the local
// folder. When it answers false, the look-up is skipped and the ID stays empty, which callers
// treat as a failure.
std::wstring ShareManager::CorrelatedFolderId(
    const wchar_t* signature,
    const std::function<bool(IFileSynchronizationContext&, IFileSynchronizationDatabase&,
                             FolderInformation&)>& local) {
  std::wstring id;
  try {
    ServerSynchronizationContext context(Session());
    const boost::shared_ptr<IFileSynchronizationDatabase> database =
        context.GetFileSynchronizationDelegate()->GetFileSynchronizationDatabase();
    // Declared after the database pointer and therefore destroyed before it, also when an
    // exception leaves the block early.
    DatabaseTransaction transaction(database.get());
    FolderInformation folder;
    if (local(context, *database, folder)) {
      database->GetCorrelatedFolderID(folder, id);
    }
    transaction.Commit();
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUtils,
                 L"Standard exception in " << signature << L": " << e);
    // The ID may already be filled when a later step such as the commit throws; clearing it keeps
    // the rule that a failure gives an empty result.
    id.clear();
  }
  return id;
}

std::wstring ShareManager::FindFolderId(const std::wstring& localPath) {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kShareInterface,
               L"ShareManager::FindFolderId folderPath = " << localPath);
  return CorrelatedFolderId(L"std::wstring ZEV::ShareManager::FindFolderId(const std::wstring&)",
                            [&](IFileSynchronizationContext& context, IFileSynchronizationDatabase&,
                                FolderInformation& folder) {
                              // No failure is signalled here: a path without a correlated server
                              // folder shows up as an empty ID from the database look-up.
                              folder =
                                  context.GetLocalFolders()->GetFolderInformationForPath(localPath);
                              return true;
                            });
}

void ShareManager::ServerCallError() {
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kShareInterface,
               L"ShareManager::ServerCallError calling mCallback->ServerCallError");
  mCallback->ServerError();
}

// ---- folder information ----

void ShareManager::GetFolderInfo(const std::wstring& localPath) {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kShareInterface,
               L"ShareManager::GetFolderInfo localPath = " << localPath);
  // Tested here as well as in GetFolderInfoFromID, so that a refused start neither touches the
  // database nor reports a ServerError while another operation is running.
  if (RefusedWhileBusy(L"GetFolderInfo")) {
    return;
  }
  const std::wstring folderId = FindFolderId(localPath);
  if (folderId.empty()) {
    ServerCallError();
    return;
  }
  GetFolderInfoFromID(folderId);
}

void ShareManager::GetFolderInfoFromLocalID(const std::wstring& localFolderId) {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kShareInterface,
               L"ShareManager::GetFolderInfoFromLocalID localFolderId = " << localFolderId);
  if (RefusedWhileBusy(L"GetFolderInfoFromLocalID")) {
    return;
  }
  // A failed look-up passes an empty ID on, which CheckedId rejects, so this path ends in
  // ServerError too.
  GetFolderInfoFromID(
      CorrelatedFolderId(L"void ZEV::ShareManager::GetFolderInfoFromLocalID(const std::wstring&)",
                         [&](IFileSynchronizationContext&, IFileSynchronizationDatabase& database,
                             FolderInformation& folder) {
                           return database.GetFolderInformation(localFolderId, folder);
                         }));
}

void ShareManager::GetFolderInfoFromID(const std::wstring& serverFolderId) {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kShareInterface,
               L"ShareManager::GetFolderInfoFromID folderId = " << serverFolderId);
  if (RefusedWhileBusy(L"GetFolderInfoFromID")) {
    return;
  }
  if (!CheckedId(L"folder ID", serverFolderId)) {
    ServerCallError();
    return;
  }
  // Kept in a member because the completion reads the answer from the call object.
  mGetFolderInfoCall = WSGetFolderInfoCall::CreateInstance(
      Session(), serverFolderId, Bind(&ShareManager::OnGetFolderInfoComplete));
  Start(mGetFolderInfoCall);
}

void ShareManager::OnGetFolderInfoComplete(bool successful) {
  Completed(L"OnGetFolderInfoComplete", successful);
  if (!successful) {
    ServerCallError();
    return;
  }
  const boost::shared_ptr<Tree> response =
      mGetFolderInfoCall ? mGetFolderInfoCall->Response() : boost::shared_ptr<Tree>();
  // A call that succeeded without a document is reported as FolderError, unlike a failed call,
  // which is a ServerError.
  if (!response) {
    mCallback->FolderError();
    return;
  }
  // The local pointer keeps the document alive after the call object is let go.
  mGetFolderInfoCall.reset();

  // A missing element throws ptree_bad_path; the call then completes once more with false.
  const std::wstring folderType = response->get<std::wstring>(L"folder.type");
  const std::wstring ownedBy = response->get<std::wstring>(L"folder.ownedByUser");
  const bool requiresLogin =
      response->get<std::wstring>(L"folder.<xmlattr>.requireslogin") == L"true";
  // Only the exact text "true" counts as shareable; any other value leads into the reasons below.
  const bool canBeShared = response->get<std::wstring>(L"folder.canBeShared") == L"true";
  if (!canBeShared) {
    // Only the file-size reason stops the load. With other reasons, or an empty list of them, the
    // folder data is still delivered. The element itself must exist, as get_child throws without
    // it.
    for (const auto& reason : response->get_child(L"folder.cannotShareReasons")) {
      if (reason.first == L"<xmlattr>" || reason.first == L"<xmlcomment>") {
        continue;
      }
      // A code that is missing or not a number reads as 0 and so does not match.
      if (reason.second.get<long>(L"code", 0) == kCannotShareFileTooLarge) {
        ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kShareInterface,
                     L"File exceeded file size, cannot share this file");
        mCallback->CanNotShareError();
        return;
      }
    }
  }
  // Built before the callback is told anything, so a missing element throws without a partly
  // loaded folder having been reported.
  const boost::shared_ptr<SharedUsersList> users(
      new SharedUsersList(response, response->get<std::wstring>(L"folder.ownedByWorkspace")));
  mCallback->FolderDataLoaded(users, folderType, ownedBy, requiresLogin);
}

// ---- share flow ----

bool ShareManager::BeginFlow(const wchar_t* operation, const std::wstring& localPath) {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kShareInterface,
               L"ShareManager::" << operation << L" localPath = " << localPath);
  // Must come before mFolderId is written, since the later steps of a running flow still send
  // their calls with it.
  if (RefusedWhileBusy(operation)) {
    return false;
  }
  mFolderId = FindFolderId(localPath);
  // The empty test comes first so that a failed look-up does not also log an unusable ID.
  if (mFolderId.empty() || !CheckedId(L"folder ID", mFolderId)) {
    ServerCallError();
    return false;
  }
  return true;
}

void ShareManager::SendInvites(const std::wstring& localPath,
                               const std::vector<std::wstring>& emails, const std::wstring& message,
                               bool canWrite, bool requiresLogin, bool requiresLoginShown) {
  if (!BeginFlow(L"SendInvites", localPath)) {
    return;
  }
  if (emails.empty()) {
    mCallback->SetInvalidEmailAddress(std::vector<std::wstring>());
    return;
  }
  // Read only by the last step, and only when mSetRequiresLogin is true.
  mRequiresLogin = requiresLogin;
  // Write access never changes the folder's requires-login setting.
  mSetRequiresLogin = canWrite ? false : requiresLoginShown;

  // Sorting brings equal addresses together, which std::unique needs, as it drops only adjacent
  // repeats. The list b, a, "", b becomes "", a, b, b, then "", a, b, and finally a, b. The
  // comparison is exact, so addresses differing in letter case both stay.
  std::vector<std::wstring> recipients = emails;
  std::sort(recipients.begin(), recipients.end());
  recipients.erase(std::unique(recipients.begin(), recipients.end()), recipients.end());
  recipients.erase(std::remove(recipients.begin(), recipients.end(), std::wstring()),
                   recipients.end());

  mPostParticipantsCall = WSPostParticipantsCall::CreateInstance(
      Session(), mFolderId, EmailArguments(recipients), canWrite ? L"write" : L"read", message,
      Bind(&ShareManager::OnSendInvitesComplete));
  Start(mPostParticipantsCall);
}

void ShareManager::OnSendInvitesComplete(bool successful) {
  Completed(L"OnSendInvitesComplete", successful);
  if (successful) {
    // Set before the requires-login step, so it remains set if that step fails after the
    // invitations went out.
    mChangesMade = true;
    VerifyRecipients();
    return;
  }
  OnParticipantsCallFailed(mPostParticipantsCall ? mPostParticipantsCall->Response() : nullptr,
                           kInviteRoot);
}

void ShareManager::OnParticipantsCallFailed(const boost::shared_ptr<Tree>& response,
                                            const wchar_t* root) {
  // The cast selects the const overload, giving both branches the same optional type. The optional
  // refers into the response, which the caller's pointer keeps alive during the handling.
  const boost::optional<const Tree&> element =
      response ? static_cast<const Tree&>(*response).get_child_optional(root)
               : boost::optional<const Tree&>();
  // A refusal is acted on only when it carries an errorCode; a missing document, root or code
  // falls through to the general server error.
  if (element && element->get_child_optional(L"errorCode")) {
    HandleApiError(*element);
    return;
  }
  ServerCallError();
}

void ShareManager::HandleApiError(const Tree& element) {
  // An errorCode that is no number is an answer we cannot act on, not an exception to throw
  // out of a completion.
  const boost::optional<long> errorCode = element.get_optional<long>(L"errorCode");
  if (!errorCode) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kShareInterface,
                 L"ShareManager::HandleApiError errorCode is not a number: "
                     << element.get<std::wstring>(L"errorCode", L""));
    ServerCallError();
    return;
  }
  ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kShareInterface,
               L"ShareManager::HandleApiError errorCode = " << *errorCode);
  switch (*errorCode) {
    case kPolicyEnforcement:
    case kPolicyEnforcementOther:
      // The options are refreshed before the callback hears of the refusal. Without a host the
      // error is still reported.
      if (mHost) {
        mHost->ForceOptionsUpdate();
      }
      mCallback->PolicyEnforcementError(element.get<std::wstring>(L"message", L""));
      return;
    case kErrorWithMessage: {
      // sysMessage wins when it has text; otherwise message is used, and an empty text is passed
      // on when both are missing.
      const std::wstring sysMessage = element.get<std::wstring>(L"sysMessage", L"");
      mCallback->ErrorWithMessage(sysMessage.empty() ? element.get<std::wstring>(L"message", L"")
                                                     : sysMessage);
      return;
    }
    default:
      ServerCallError();
      return;
  }
}

// ---- requires-login step, last of both flows ----

void ShareManager::VerifyRecipients() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kShareInterface,
               L"ShareManager::VerifyRecipients set = " << mSetRequiresLogin);
  if (!mSetRequiresLogin) {
    // With nothing to set, the completion is called directly, so both cases share one ending. No
    // call was started, and clearing mBusy again there changes nothing.
    OnVerifyRecipientsComplete(true);
    return;
  }
  mPutFolderCall = WSPutFolderCall::CreateInstance(Session(), mFolderId, mRequiresLogin,
                                                   Bind(&ShareManager::OnVerifyRecipientsComplete));
  Start(mPutFolderCall);
}

void ShareManager::OnVerifyRecipientsComplete(bool successful) {
  Completed(L"OnVerifyRecipientsComplete", successful);
  if (!successful) {
    ServerCallError();
    return;
  }
  // No step sets this back to false, so it stays true for the rest of the manager's life.
  mChangesMade = true;
  mCallback->ServerComplete();
}

// ---- manage flow ----

void ShareManager::UpdateUsers(const std::wstring& localPath,
                               boost::shared_ptr<SharedUsersList> users, bool requiresLogin,
                               bool setRequiresLogin) {
  if (!BeginFlow(L"UpdateUsers", localPath)) {
    return;
  }
  mRequiresLogin = requiresLogin;
  mSetRequiresLogin = setRequiresLogin;
  // A null list becomes an empty one, because the following steps use mSharedUsers unchecked; the
  // flow then goes straight to the requires-login step. The list is shared with the caller, not
  // copied, and each permission step reads it afresh when its turn comes.
  mSharedUsers = users ? std::move(users) : boost::shared_ptr<SharedUsersList>(new SharedUsersList);
  DeleteUsers();
}

void ShareManager::DeleteUsers() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kShareInterface, L"ShareManager::DeleteUsers");
  // Holds copies, so the removals under way do not depend on later edits of the shared list.
  // Clearing first drops what an earlier run left behind.
  mUsersToDelete.clear();
  for (long i = 0; i < mSharedUsers->Count(); ++i) {
    const SharedUser user = mSharedUsers->User(i);
    if (user.Remove()) {
      mUsersToDelete.push_back(user);
    }
  }
  if (mUsersToDelete.empty()) {
    ModifyUsersToReadWrite();
    return;
  }
  // All are checked before the first goes out, so that a bad one leaves the folder untouched.
  for (const SharedUser& user : mUsersToDelete) {
    if (!CheckedId(L"participant ID", user.UserId())) {
      ServerCallError();
      return;
    }
  }
  mDeleteIndex = 0;
  DeleteUser();
}

// Sends the removal at mDeleteIndex, which must lie inside mUsersToDelete; DeleteUsers and
// OnDeleteUserComplete see to that before calling. The entry is not used after Start, since an
// immediate completion may already have moved the index on.
void ShareManager::DeleteUser() {
  const SharedUser& user = mUsersToDelete[mDeleteIndex];
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kShareInterface,
               L"ShareManager::DeleteUser participantId = " << user.UserId());
  mDeleteParticipantsCall = WSDeleteParticipantsCall::CreateInstance(
      Session(), mFolderId, user.Email(), user.UserId(), Bind(&ShareManager::OnDeleteUserComplete));
  Start(mDeleteParticipantsCall);
}

void ShareManager::OnDeleteUserComplete(bool successful) {
  Completed(L"OnDeleteUserComplete", successful);
  if (!successful) {
    ServerCallError();
    return;
  }
  // With three removals the index goes from 0 to 1 and 2, each starting the next call, and at 3
  // equals the size, so the flow moves on to the permissions. A failure returns earlier and leaves
  // the remaining entries unsent.
  if (++mDeleteIndex == mUsersToDelete.size()) {
    mChangesMade = true;
    ModifyUsersToReadWrite();
    return;
  }
  DeleteUser();
}

// Called once for each permission, because one call carries a single permission for all its
// addresses. With A updated to write, B updated to read and C updated but removed, the write call
// names A, the read call names B, and C is in neither.
bool ShareManager::SendPermissionChange(bool canWrite, void (ShareManager::*step)(bool)) {
  std::vector<std::wstring> emails;
  for (long i = 0; i < mSharedUsers->Count(); ++i) {
    const SharedUser user = mSharedUsers->User(i);
    // Someone just removed is no participant any more: the server would refuse the whole
    // call, and with it everyone else's change.
    if (user.IsUserUpdated() && !user.Remove() && user.CanWrite() == canWrite) {
      emails.push_back(user.Email());
    }
  }
  if (emails.empty()) {
    return false;
  }
  mPutParticipantsCall = WSPutParticipantsCall::CreateInstance(
      Session(), mFolderId, EmailArguments(emails), canWrite ? L"write" : L"read", Bind(step));
  Start(mPutParticipantsCall);
  // True means that `step` carries the flow on, and it may even have run already; the caller must
  // then do nothing more, or the next stage would start twice.
  return true;
}

void ShareManager::ModifyUsersToReadWrite() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kShareInterface,
               L"ShareManager::ModifyUsersToReadWrite");
  // With nobody to change there is no completion to wait for, so the next stage is started from
  // here.
  if (!SendPermissionChange(true, &ShareManager::OnModifyUsersToReadWriteComplete)) {
    ModifyUsersToRead();
  }
}

void ShareManager::OnModifyUsersToReadWriteComplete(bool successful) {
  OnPermissionChangeComplete(L"OnModifyUsersToReadWriteComplete", successful,
                             &ShareManager::ModifyUsersToRead);
}

void ShareManager::ModifyUsersToRead() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kShareInterface, L"ShareManager::ModifyUsersToRead");
  if (!SendPermissionChange(false, &ShareManager::OnModifyUsersToReadComplete)) {
    VerifyRecipients();
  }
}

void ShareManager::OnModifyUsersToReadComplete(bool successful) {
  OnPermissionChangeComplete(L"OnModifyUsersToReadComplete", successful,
                             &ShareManager::VerifyRecipients);
}

void ShareManager::OnPermissionChangeComplete(const wchar_t* step, bool successful,
                                              void (ShareManager::*next)()) {
  Completed(step, successful);
  if (!successful) {
    // Both permission stages use the same call member. It still holds the refused call here,
    // because the next stage, which would replace it, has not started.
    OnParticipantsCallFailed(mPutParticipantsCall ? mPutParticipantsCall->Response() : nullptr,
                             kUpdateRoot);
    return;
  }
  mChangesMade = true;
  (this->*next)();
}

void ShareManager::CompleteSharing() {
  ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kShareInterface,
               L"ShareManager::CompleteSharing changesMade = " << mChangesMade);
  // Passes false because the pass follows from a sharing change and is not a "sync now" of the
  // user.
  if (mChangesMade && mHost) {
    mHost->DoSynchronize(false);
  }
}

}  // namespace ZEV
