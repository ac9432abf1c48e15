#pragma once

#include "foundation/options/OptionGetter.h"

namespace ZEV {

namespace Debug {
// While this preference exists the links are not fetched.
inline constexpr const wchar_t* kDisableLinksAPI = L"DebugDisableLinksAPI";
}  // namespace Debug

// The web links ("/system/links"): link IDs 0 to 8 give types 0 and 12 to
// 19. Works without sign-in.
class URLOptionGetter : public OptionGetter {
 public:
  URLOptionGetter(boost::shared_ptr<IOptionCallManager> calls, long long intervalHours);

  void OnGetSettingsComplete(bool success);
  // One child of "systemLinksResponse.systemLinks": "id" (0 when missing)
  // and "url". Other IDs are skipped; so is a link that is not https (or
  // http to this machine), with a log line.
  void ProcessLink(const boost::property_tree::wptree& link);

 protected:
  // With "DebugDisableLinksAPI" present a due source answers true without
  // calling.
  bool CallAllowed() override;
  boost::shared_ptr<OptionCall> MakeCall() override;
};

}  // namespace ZEV
