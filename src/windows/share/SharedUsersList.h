#pragma once

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "windows/share/SharedUser.h"

namespace ZEV {

// The participants of one shared folder, read from the folder-information answer, other than
// the signed-in user, whose own entry only decides IsOwner().
//
// Thread contract: none; built, edited and read on the main thread only. The share window and
// the share manager hold the same object.
class SharedUsersList {
 public:
  // Empty, not owner.
  SharedUsersList();
  // Reads folder.participantList.participants of the answer; ownedByWorkspace is the folder's
  // owner workspace. Throws boost::property_tree::ptree_bad_path when that element, or the
  // "self" child of a participant, is missing.
  SharedUsersList(const boost::shared_ptr<boost::property_tree::wptree>& folderDocument,
                  const std::wstring& ownedByWorkspace);

  // A copy of the participant; std::out_of_range outside the list.
  SharedUser User(long index) const;
  // std::out_of_range outside the list.
  void SetUser(const SharedUser& user, long index);
  long Count() const { return static_cast<long>(mUsers.size()); }
  void push_back(const SharedUser& user) { mUsers.push_back(user); }
  // The first participant whose address is exactly email (letter case counts), or -1.
  long GetUserIndex(const std::wstring& email) const;
  bool IsOwner() const { return mIsOwner; }

 private:
  void FillUsersList(const boost::property_tree::wptree& folderDocument,
                     const std::wstring& ownedByWorkspace);
  std::size_t Checked(long index) const;

  std::vector<SharedUser> mUsers;
  bool mIsOwner = false;
};

}  // namespace ZEV
