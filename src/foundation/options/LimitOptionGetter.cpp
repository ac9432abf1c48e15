/*
 * Fetches the workspace and user limits and stores each as a numeric option. The base class's
 * Update runs the call from MakeCall, whose completion takes the answer, finds its two parts and
 * walks one table for each. The stored options wait in the base class until Options() collects
 * them.
 */
#include "foundation/options/LimitOptionGetter.h"

#include <utility>

#include "foundation/options/OptionAnswerFields.h"
#include "foundation/options/WsGetSettingsCall.h"

namespace ZEV {

namespace {

// Ties an element name in the answer to the option type it is stored under; a new limit needs only
// a new table row.
struct LimitElement {
  const wchar_t* name;
  OptionType type;
};

constexpr LimitElement kWorkspaceLimits[] = {
    {L"maxFileNameLength", kOptionMaxFileNameLength},
    {L"maxFolderNameLength", kOptionMaxFolderNameLength},
    {L"maxNumOfItemsInFolder", kOptionMaxItemsInFolder},
    {L"maxNumOfFilesInFolder", kOptionMaxFilesInFolder},
    {L"maxNumOfFoldersInFolder", kOptionMaxFoldersInFolder},
};

constexpr LimitElement kUserLimits[] = {
    {L"maxFileSize", kOptionMaxFileSize},
    {L"maxStorage", kOptionMaxStorage},
};

}  // namespace

LimitOptionGetter::LimitOptionGetter(boost::shared_ptr<IOptionCallManager> calls,
                                     long long intervalHours)
    : OptionGetter(std::move(calls), intervalHours) {}

boost::shared_ptr<OptionCall> LimitOptionGetter::MakeCall() {
  // The lambda holds a plain pointer to this source, which works because Update runs the call to
  // its end before returning.
  return WsGetSettingsCall::CreateInstance(
      calls_, kSettingsLimits, [this](bool success) { OnGetSettingsComplete(success); });
}

void LimitOptionGetter::OnGetSettingsComplete(bool success) {
  const boost::shared_ptr<boost::property_tree::wptree> tree = TakeResponse(success);
  if (!tree) {
    return;
  }
  // Both parts must be there before anything is stored.
  const boost::property_tree::wptree& workspace =
      tree->get_child(L"settingsResponse.workspaceLimits");
  // A missing part throws ptree_bad_path; OptionCall catches it and calls this completion again
  // with false, which ends at the null check above.
  const boost::property_tree::wptree& user = tree->get_child(L"settingsResponse.userLimits");
  ProcessWorkspaceLimits(workspace);
  ProcessUserLimits(user);
}

void LimitOptionGetter::ProcessWorkspaceLimits(const boost::property_tree::wptree& limits) {
  for (const LimitElement& element : kWorkspaceLimits) {
    // An element that is missing or no number throws here, and the limits stored before it stay
    // stored.
    Store(OptionInformation(0, element.type, false, ReadUnsignedElement(limits, element.name)));
  }
}

void LimitOptionGetter::ProcessUserLimits(const boost::property_tree::wptree& limits) {
  for (const LimitElement& element : kUserLimits) {
    Store(OptionInformation(0, element.type, false, ReadUnsignedElement(limits, element.name)));
  }
}

}  // namespace ZEV
