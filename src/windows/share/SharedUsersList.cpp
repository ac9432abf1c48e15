/*
 * Builds the participant list from the folder-information document and gives access to it by index
 * or address. Filling it takes the signed-in user out of the list and marks members of the owning
 * workspace as owners with write access. Index access goes through one range check, so a bad index
 * throws instead of reaching the vector.
 */
#include "windows/share/SharedUsersList.h"

#include <algorithm>
#include <stdexcept>

namespace ZEV {

namespace {

// Compares a participant's address with the one it holds, exactly.
class FindUserByEmail {
 public:
  explicit FindUserByEmail(std::wstring email) : mEmail(std::move(email)) {}
  bool operator()(const SharedUser& user) const { return user.Email() == mEmail; }

 private:
  std::wstring mEmail;
};

// First name, a blank only when both parts are there, last name.
std::wstring JoinName(const std::wstring& first, const std::wstring& last) {
  // "Ann" and "Lee" give "Ann Lee"; "Ann" alone stays "Ann", without a trailing blank.
  return first.empty() || last.empty() ? first + last : first + L" " + last;
}

}  // namespace

SharedUsersList::SharedUsersList() = default;

SharedUsersList::SharedUsersList(
    const boost::shared_ptr<boost::property_tree::wptree>& folderDocument,
    const std::wstring& ownedByWorkspace) {
  // A null document is replaced by an empty tree, in which the participants element is missing, so
  // the constructor throws ptree_bad_path.
  FillUsersList(folderDocument ? *folderDocument : boost::property_tree::wptree(),
                ownedByWorkspace);
}

void SharedUsersList::FillUsersList(const boost::property_tree::wptree& folderDocument,
                                    const std::wstring& ownedByWorkspace) {
  const boost::property_tree::wptree& participants =
      folderDocument.get_child(L"folder.participantList.participants");
  mIsOwner = false;
  for (const auto& child : participants) {
    const boost::property_tree::wptree& entry = child.second;
    // Property trees list attributes and comments as children too; they have no "self" element,
    // and reading it would throw.
    if (child.first == L"<xmlattr>" || child.first == L"<xmlcomment>") {
      continue;
    }
    const std::wstring workspaceId = entry.get<std::wstring>(L"participantWorkspaceId", L"0");
    if (entry.get<std::wstring>(L"self") == L"true") {
      // The user's own entry is left out of the list, but it makes them owner when their workspace
      // is the one that owns the folder.
      if (workspaceId == ownedByWorkspace) {
        mIsOwner = true;
      }
      continue;
    }
    std::wstring status = entry.get<std::wstring>(L"status", L"INVITED");
    bool canWrite = entry.get<std::wstring>(L"canWrite", L"false") == L"true";
    // Ownership overrides the status and permission that the entry itself states.
    if (workspaceId == ownedByWorkspace) {
      status = L"OWNER";
      canWrite = true;
    }
    mUsers.push_back(SharedUser(JoinName(entry.get<std::wstring>(L"firstName", L""),
                                         entry.get<std::wstring>(L"lastName", L"")),
                                entry.get<std::wstring>(L"email", L"Unknown"), status, canWrite,
                                entry.get<std::wstring>(L"<xmlattr>.id", L"0"), workspaceId,
                                entry.get<std::wstring>(L"userAccountId", L"")));
  }
}

std::size_t SharedUsersList::Checked(long index) const {
  // Negative values are rejected before the cast to an unsigned type. The -1 that GetUserIndex
  // returns for an unknown address therefore throws here.
  if (index < 0 || static_cast<std::size_t>(index) >= mUsers.size()) {
    throw std::out_of_range("no participant at that index");
  }
  return static_cast<std::size_t>(index);
}

SharedUser SharedUsersList::User(long index) const { return mUsers[Checked(index)]; }

void SharedUsersList::SetUser(const SharedUser& user, long index) { mUsers[Checked(index)] = user; }

long SharedUsersList::GetUserIndex(const std::wstring& email) const {
  const auto found = std::find_if(mUsers.begin(), mUsers.end(), FindUserByEmail(email));
  return found == mUsers.end() ? -1 : static_cast<long>(found - mUsers.begin());
}

}  // namespace ZEV
