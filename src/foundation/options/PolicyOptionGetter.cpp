/*
 * Turns the service's policy answer into options. Once sign-in and the policy flag let a call go
 * out, its completion takes the parsed answer, walks the policy entries and stores those with a
 * known item ID. An entry becomes an on/off option or a list, depending on its unit.
 */
#include "foundation/options/PolicyOptionGetter.h"

#include <boost/algorithm/string/split.hpp>
#include <string>
#include <utility>
#include <vector>

#include "foundation/options/OptionAnswerFields.h"
#include "foundation/options/WSGetPolicyInfoCall.h"

namespace ZEV {

namespace {

// The option type of a policy item; kOptionLink0 for items the agent does
// not keep.
OptionType TypeOfItem(long long itemId) {
  switch (itemId) {
    case 39:
      return kOptionPolicy39;
    case 40:
      return kOptionPolicy40;
    case 47:
      return kOptionPolicy47;
    default:
      return kOptionLink0;
  }
}

long long ItemIdOf(const boost::property_tree::wptree& item) {
  return ReadSignedElementOrZero(item, L"items.attributes.itemId");
}

}  // namespace

PolicyOptionGetter::PolicyOptionGetter(boost::shared_ptr<IOptionCallManager> calls,
                                       long long intervalHours)
    : OptionGetter(std::move(calls), intervalHours) {}

boost::shared_ptr<OptionCall> PolicyOptionGetter::MakeCall() {
  return WSGetPolicyInfoCall::CreateInstance(
      calls_, [this](bool success) { OnGetPolicyInfoComplete(success); });
}

void PolicyOptionGetter::OnGetPolicyInfoComplete(bool success) {
  const boost::shared_ptr<boost::property_tree::wptree> tree = TakeResponse(success);
  if (!tree) {
    return;
  }
  ForEachChildElement(*tree, L"getPoliciesResponse.policies",
                      [this](const boost::property_tree::wptree& item) {
                        // Type 0 doubles as "not kept": a missing ID reads as 0 and ends here too.
                        // If stored, such an item would pass for the web link of type 0.
                        if (TypeOfItem(ItemIdOf(item)) != kOptionLink0) {
                          ProcessOptionInformation(item);
                        }
                      });
}

void PolicyOptionGetter::ProcessOptionInformation(const boost::property_tree::wptree& item) {
  const long long itemId = ItemIdOf(item);
  const OptionType type = TypeOfItem(itemId);
  // Only the exact text "false" makes the policy mandatory; any other text leaves the user free to
  // override it.
  const bool mandatory = ReadTextElement(item, L"items.attributes.userOverwrite") == L"false";
  const std::wstring unit = ReadTextElement(item, L"items.attributes.unit");
  if (unit == L"bool") {
    // Item 40 with unit "bool" and value "1" becomes type 3, enabled.
    const bool enabled = ReadSignedElement(item, L"items.attributes.value") != 0;
    Store(OptionInformation(itemId, type, mandatory, enabled));
    return;
  }
  std::vector<std::wstring> list;
  // Adjacent commas are not merged: "a,,b" gives three entries, and an empty value gives one empty
  // entry.
  boost::algorithm::split(list, ReadTextElement(item, L"items.attributes.value"),
                          [](wchar_t c) { return c == L','; });
  Store(OptionInformation(itemId, type, mandatory, std::move(list)));
}

}  // namespace ZEV
