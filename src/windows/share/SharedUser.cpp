/*
 * Stores one participant's data and records edits to it in two independent flags, one for a
 * permission change and one for removal.
 */
#include "windows/share/SharedUser.h"

#include <utility>

namespace ZEV {

SharedUser::SharedUser(std::wstring name, std::wstring email, std::wstring status, bool canWrite,
                       std::wstring userId, std::wstring participantsWorkspaceId,
                       std::wstring userAccountId)
    : mName(std::move(name)),
      mEmail(std::move(email)),
      mStatus(std::move(status)),
      mCanWrite(canWrite),
      mUserId(std::move(userId)),
      mParticipantsWorkspaceId(std::move(participantsWorkspaceId)),
      mUserAccountId(std::move(userAccountId)) {}

void SharedUser::SetCanWrite(bool canWrite) {
  mCanWrite = canWrite;
  // The mark is not taken back: switching to write and then back to read still counts as an
  // update.
  mUpdated = true;
}

void SharedUser::SetRemove(bool remove) { mRemove = remove; }

}  // namespace ZEV
