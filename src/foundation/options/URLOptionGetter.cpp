/*
 * Fetches the service's web links and stores the acceptable ones as text options. The call needs
 * no sign-in and is left out while the debug preference is present. Its completion walks the
 * answer and hands each link to ProcessLink, which checks the ID and the address before storing
 * the link under its type.
 */
#include "foundation/options/URLOptionGetter.h"

#include <utility>

#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/Redact.h"
#include "foundation/options/OptionAnswerFields.h"
#include "foundation/options/OptionLinkCheck.h"
#include "foundation/options/WsGetLinksCall.h"

namespace ZEV {

namespace {

// Indexed by link ID, so the order must stay: ID 3 gives type 14, ID 8 gives type 19.
constexpr OptionType kLinkIDTable[] = {
    kOptionLink0,
    kOptionLinkHomePage,
    kOptionLinkUpgradeAccount,
    kOptionLink3,
    kOptionLinkHelp,
    kOptionLinkFeedback,
    kOptionLinkResendAccountLink,
    kOptionLinkTermsOfService,
    kOptionLinkSSOLogin,
};
constexpr long long kLinkIDCount = sizeof(kLinkIDTable) / sizeof(kLinkIDTable[0]);

}  // namespace

URLOptionGetter::URLOptionGetter(boost::shared_ptr<IOptionCallManager> calls,
                                 long long intervalHours)
    : OptionGetter(std::move(calls), intervalHours) {
  SetSignedInNotNeeded();
}

bool URLOptionGetter::CallAllowed() {
  // The mere presence of the preference counts, whatever its value.
  return !IPreferences::Instance()->SettingExists(Debug::kDisableLinksAPI);
}

boost::shared_ptr<OptionCall> URLOptionGetter::MakeCall() {
  return WsGetLinksCall::CreateInstance(calls_,
                                        [this](bool success) { OnGetSettingsComplete(success); });
}

void URLOptionGetter::OnGetSettingsComplete(bool success) {
  const boost::shared_ptr<boost::property_tree::wptree> tree = TakeResponse(success);
  if (!tree) {
    return;
  }
  ForEachChildElement(*tree, L"systemLinksResponse.systemLinks",
                      [this](const boost::property_tree::wptree& link) { ProcessLink(link); });
}

void URLOptionGetter::ProcessLink(const boost::property_tree::wptree& link) {
  const long long id = ReadSignedElementOrZero(link, L"id");
  const std::wstring url = ReadTextElement(link, L"url");
  // Must precede the table lookup below: with nine entries, ID 9 would read past the end.
  if (id < 0 || id >= kLinkIDCount) {
    return;
  }
  // A refused link is not stored, so it does not replace one received earlier.
  if (!IsAcceptableOptionLink(url)) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kServerCall,
                 L"Ignoring web link " << id << L": not an https address: " << ZEVLOG::Redact(url));
    return;
  }
  Store(OptionInformation(id, kLinkIDTable[id], false, url));
}

}  // namespace ZEV
