#pragma once

#include <string>

namespace ZEV {

// One participant of a shared folder as the share window shows and edits it. A plain value:
// copies take every member, the two edit flags included.
class SharedUser {
 public:
  // Both edit flags start false.
  SharedUser(std::wstring name, std::wstring email, std::wstring status, bool canWrite,
             std::wstring userId, std::wstring participantsWorkspaceId, std::wstring userAccountId);

  std::wstring Name() const { return mName; }
  std::wstring Email() const { return mEmail; }
  std::wstring Status() const { return mStatus; }
  bool CanWrite() const { return mCanWrite; }
  // The participant ID the server gave the entry ("0" when it gave none).
  std::wstring UserId() const { return mUserId; }
  std::wstring ParticipantsWorkspaceId() const { return mParticipantsWorkspaceId; }
  std::wstring UserAccountId() const { return mUserAccountId; }
  bool Remove() const { return mRemove; }
  bool IsUserUpdated() const { return mUpdated; }

  // Marks the participant updated even when the value does not change, so that the manage
  // flow sends the permission again.
  void SetCanWrite(bool canWrite);
  // Leaves the updated mark alone.
  void SetRemove(bool remove);

 private:
  std::wstring mName;
  std::wstring mEmail;
  std::wstring mStatus;
  bool mCanWrite;
  std::wstring mUserId;
  std::wstring mParticipantsWorkspaceId;
  std::wstring mUserAccountId;
  bool mRemove = false;
  bool mUpdated = false;
};

}  // namespace ZEV
