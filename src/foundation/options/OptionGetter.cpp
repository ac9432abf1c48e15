/*
 * Decides when a source is due, runs its call and holds the options until they are collected.
 * Update makes the call and runs it; the completion, inside that run, fetches the answer with
 * TakeResponse and fills the map with Store.
 */
#include "foundation/options/OptionGetter.h"

#include <utility>

namespace ZEV {

OptionGetter::OptionGetter(boost::shared_ptr<IOptionCallManager> calls, long long intervalHours)
    : calls_(std::move(calls)), interval_(intervalHours) {
  lastUpdate_ = std::chrono::system_clock::now() - interval_;
}

OptionGetter::~OptionGetter() = default;

OptionMap OptionGetter::Options() {
  OptionMap options;
  options.swap(options_);
  return options;
}

bool OptionGetter::CheckIfUpdateNeeded() const {
  return (signedIn_ || signedInNotNeeded_) &&
         std::chrono::system_clock::now() >= lastUpdate_ + interval_;
}

bool OptionGetter::Update() {
  const bool due = CheckIfUpdateNeeded();
  if (due && CallAllowed()) {
    const boost::shared_ptr<OptionCall> call = MakeCall();
    // Set before the run because TakeResponse reads it; the local pointer keeps the call alive
    // when TakeResponse resets the member.
    call_ = call;
    call->ExecuteCall();
    // Whatever the outcome: a failed source tries again after its interval.
    SetLastUpdateTime();
  }
  return due;
}

boost::shared_ptr<boost::property_tree::wptree> OptionGetter::TakeResponse(bool success) {
  if (!success || !call_) {
    return {};
  }
  boost::shared_ptr<boost::property_tree::wptree> response = call_->Response();
  if (response) {
    call_.reset();
  }
  return response;
}

}  // namespace ZEV
