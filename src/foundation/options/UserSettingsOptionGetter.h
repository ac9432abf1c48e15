#pragma once

#include "foundation/options/OptionGetter.h"

namespace ZEV {

// The user record ("/a2/users"): whether the user may upgrade the account
// (type 21) and whether policies are set for the user (type 20). Needs
// sign-in.
class UserSettingsOptionGetter : public OptionGetter {
 public:
  UserSettingsOptionGetter(boost::shared_ptr<IOptionCallManager> calls, long long intervalHours);

  void OnGetSettingsComplete(bool success);
  // "usersA2Response.user.upgradable" (a boolean, required) gives type 21,
  // the presence of "usersA2Response.user.policies.entry" type 20.
  void ProcessUserSettings(const boost::property_tree::wptree& tree);

 protected:
  boost::shared_ptr<OptionCall> MakeCall() override;
};

}  // namespace ZEV
