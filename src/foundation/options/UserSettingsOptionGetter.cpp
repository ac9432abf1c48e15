/*
 * Reads the user record and derives two on/off options from it. The completion stores nothing
 * unless TakeResponse yields a parsed answer. The policy option matters beyond lookups: option
 * management passes it on to the policy source, which calls only while it is set.
 */
#include "foundation/options/UserSettingsOptionGetter.h"

#include <utility>

namespace ZEV {

UserSettingsOptionGetter::UserSettingsOptionGetter(boost::shared_ptr<IOptionCallManager> calls,
                                                   long long intervalHours)
    : OptionGetter(std::move(calls), intervalHours) {}

boost::shared_ptr<OptionCall> UserSettingsOptionGetter::MakeCall() {
  // The user record belongs to the server API; it goes through the same call
  // manager as the option calls.
  return OptionCall::CreateInstance(calls_,
                                    {OptionRequest::kServiceWithToken,
                                     L"/a2/users",
                                     L"GET/a2/users",
                                     {{L"accept", L"application/xml"}}},
                                    [this](bool success) { OnGetSettingsComplete(success); });
}

void UserSettingsOptionGetter::OnGetSettingsComplete(bool success) {
  if (const boost::shared_ptr<boost::property_tree::wptree> tree = TakeResponse(success)) {
    ProcessUserSettings(*tree);
  }
}

void UserSettingsOptionGetter::ProcessUserSettings(const boost::property_tree::wptree& tree) {
  // Throws when the element is missing or not a boolean. It is read before the first Store, so
  // neither option is stored then.
  const bool upgradable = tree.get<bool>(L"usersA2Response.user.upgradable");
  Store(OptionInformation(0, kOptionMayUpgrade, false, upgradable));
  // Presence alone counts; an empty entry also gives true.
  const bool hasPolicies =
      static_cast<bool>(tree.get_child_optional(L"usersA2Response.user.policies.entry"));
  Store(OptionInformation(0, kOptionHasPolicies, false, hasPolicies));
}

}  // namespace ZEV
