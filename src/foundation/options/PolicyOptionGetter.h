#pragma once

#include "foundation/options/OptionGetter.h"

namespace ZEV {

// The user's policies ("/policies"): items 39, 40 and 47 give types 2, 3
// and 4. Needs sign-in, and calls only while the user has policies (told by
// option management from the user record of the same refresh).
class PolicyOptionGetter : public OptionGetter {
 public:
  PolicyOptionGetter(boost::shared_ptr<IOptionCallManager> calls, long long intervalHours);

  void SetHasPolicies(bool hasPolicies) { hasPolicies_ = hasPolicies; }
  void OnGetPolicyInfoComplete(bool success);
  // One child of "getPoliciesResponse.policies" with a known item ID:
  // mandatory when "userOverwrite" is "false"; unit "bool" gives enabled =
  // "value" is a number other than 0, any other unit the "value" split at
  // every ",".
  void ProcessOptionInformation(const boost::property_tree::wptree& item);

 protected:
  // Without policies a due source answers true without calling.
  bool CallAllowed() override { return hasPolicies_; }
  boost::shared_ptr<OptionCall> MakeCall() override;

 private:
  bool hasPolicies_ = false;
};

}  // namespace ZEV
