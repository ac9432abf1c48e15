#pragma once

#include "foundation/options/OptionGetter.h"

namespace ZEV {

// The workspace and user limits ("/workspace/settings"): types 5 to 11.
// Needs sign-in.
class LimitOptionGetter : public OptionGetter {
 public:
  LimitOptionGetter(boost::shared_ptr<IOptionCallManager> calls, long long intervalHours);

  void OnGetSettingsComplete(bool success);
  // "maxFileNameLength", "maxFolderNameLength", "maxNumOfItemsInFolder",
  // "maxNumOfFilesInFolder", "maxNumOfFoldersInFolder": types 7 to 11.
  void ProcessWorkspaceLimits(const boost::property_tree::wptree& limits);
  // "maxFileSize", "maxStorage": types 5 and 6.
  void ProcessUserLimits(const boost::property_tree::wptree& limits);

 protected:
  boost::shared_ptr<OptionCall> MakeCall() override;
};

}  // namespace ZEV
