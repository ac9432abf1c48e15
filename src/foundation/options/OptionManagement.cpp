/*
 * Keeps an option map current from a background thread and answers lookups from it without waiting
 * for the service. Each round first hands a changed sign-in state to the sources, then collects
 * their options in a local map with no lock held across the calls, and merges that into the shared
 * map under stateMutex_ at the end. Between rounds the thread sleeps until a wake-up or the hour.
 * Stop clears the running flag before it wakes the thread, so the loop sees it and ends.
 */
#include "foundation/options/OptionManagement.h"

#include <chrono>
#include <utility>

#include "foundation/AutoPool.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/options/LimitOptionGetter.h"
#include "foundation/options/OptionManagementExecutor.h"
#include "foundation/options/PolicyOptionGetter.h"
#include "foundation/options/URLOptionGetter.h"
#include "foundation/options/UserSettingsOptionGetter.h"

namespace ZEV {

namespace {

constexpr long long kUserSettingsIntervalHours = 24;
constexpr long long kPolicyIntervalHours = 24;
constexpr long long kLimitIntervalHours = 8;
constexpr long long kLinkIntervalHours = 24;
// Shorter than every source interval, so a source that has become due is asked at the next hourly
// round; the 8-hour limits need not wait for the 24-hour sources.
constexpr std::chrono::hours kWakeInterval(1);

}  // namespace

OptionManagement::OptionManagement(boost::shared_ptr<IOptionCallManager> calls)
    : policySource_(new PolicyOptionGetter(calls, kPolicyIntervalHours)) {
  sources_.push_back(boost::shared_ptr<OptionGetter>(
      new UserSettingsOptionGetter(calls, kUserSettingsIntervalHours)));
  sources_.push_back(policySource_);
  sources_.push_back(
      boost::shared_ptr<OptionGetter>(new LimitOptionGetter(calls, kLimitIntervalHours)));
  sources_.push_back(
      boost::shared_ptr<OptionGetter>(new URLOptionGetter(calls, kLinkIntervalHours)));
}

// `policySource` only receives the policy flag; it is asked for options only if `sources` holds it
// too.
OptionManagement::OptionManagement(std::vector<boost::shared_ptr<OptionGetter>> sources,
                                   boost::shared_ptr<PolicyOptionGetter> policySource)
    : sources_(std::move(sources)), policySource_(std::move(policySource)) {}

OptionManagement::~OptionManagement() { Stop(); }

void OptionManagement::Start() {
  std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (running_) {
      return;
    }
    running_ = true;
  }
  {
    // A wake-up left by the last Stop would otherwise end the new thread's first wait at once.
    std::lock_guard<std::mutex> lock(waitMutex_);
    wakePending_ = false;
  }
  thread_ = std::thread(OptionManagementExecutor(this));
}

void OptionManagement::Stop() {
  std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (!running_) {
      return;
    }
    running_ = false;
  }
  Wake();
  if (thread_.joinable()) {
    thread_.join();
  }
}

bool OptionManagement::IsRunning() const {
  std::lock_guard<std::mutex> lock(stateMutex_);
  return running_;
}

void OptionManagement::SetSignedInState(bool signedIn) {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    signedIn_ = signedIn;
    // Set before Start, this flag simply stays set until the first round hands the state over.
    signedInChanged_ = true;
  }
  ForceUpdate();
}

void OptionManagement::ForceUpdate() { Wake(); }

void OptionManagement::Wake() {
  {
    std::lock_guard<std::mutex> lock(waitMutex_);
    wakePending_ = true;
  }
  wakeUp_.notify_all();
}

bool OptionManagement::IsWaiting() {
  std::lock_guard<std::mutex> lock(waitMutex_);
  return waiting_;
}

bool OptionManagement::IsWakePending() {
  std::lock_guard<std::mutex> lock(waitMutex_);
  return wakePending_;
}

OptionInformation OptionManagement::GetOptionByType(OptionType type) const {
  // Read from the preferences at each call, never from the map; the setting's presence counts, not
  // its value.
  if (type == kOptionAutoUpdateOff) {
    return OptionInformation(0, kOptionAutoUpdateOff, false,
                             IPreferences::Instance()->SettingExists(kAutoupdate));
  }
  std::lock_guard<std::mutex> lock(stateMutex_);
  const auto found = options_.find(type);
  return found != options_.end() ? found->second : OptionInformation(type);
}

void OptionManagement::ExecuteThread() {
  while (IsRunning()) {
    {
      StackAutoPool pool;
      bool signedInChanged = false;
      {
        std::lock_guard<std::mutex> lock(stateMutex_);
        signedInChanged = signedInChanged_;
      }
      if (signedInChanged) {
        UpdateSignedInState();
      }
      Update();
    }
    // Taken after the refresh, so the hour counts from its end.
    const auto deadline = std::chrono::steady_clock::now() + kWakeInterval;
    std::unique_lock<std::mutex> lock(waitMutex_);
    waiting_ = true;
    // The predicate ignores spurious wake-ups and returns at once if a wake-up came during the
    // refresh; several of them count as one.
    wakeUp_.wait_until(lock, deadline, [this] { return wakePending_; });
    waiting_ = false;
    wakePending_ = false;
  }
}

void OptionManagement::UpdateSignedInState() {
  bool signedIn = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    signedIn = signedIn_;
    // Cleared under the same lock as the read of the value: a later change sets it again and gets
    // its own round.
    signedInChanged_ = false;
  }
  for (const boost::shared_ptr<OptionGetter>& source : sources_) {
    source->SetSignedInState(signedIn);
  }
}

void OptionManagement::Update() {
  OptionMap refreshed;
  for (const boost::shared_ptr<OptionGetter>& source : sources_) {
    if (!IsRunning()) {
      break;
    }
    // A source that answers false leaves its options in the map at their last values.
    if (!source->Update()) {
      continue;
    }
    const OptionMap options = source->Options();
    // The earlier source keeps a type that two sources bring.
    refreshed.insert(options.begin(), options.end());
    const auto hasPolicies = options.find(kOptionHasPolicies);
    if (hasPolicies != options.end() && policySource_) {
      // The user settings come first, so the policy source follows the
      // user's flag within the same refresh.
      policySource_->SetHasPolicies(hasPolicies->second.GetEnabled());
    }
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // Once Stop has cleared the flag, the results gathered in this round are dropped.
    if (!running_) {
      return;
    }
    for (const auto& option : refreshed) {
      options_[option.first] = option.second;
    }
  }
  if (!refreshed.empty()) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kServerCall,
                 L"Options refreshed: " << refreshed.size() << L" received");
  }
}

}  // namespace ZEV
