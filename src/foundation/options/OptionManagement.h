#pragma once

#include <boost/shared_ptr.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/options/IOptionCallManager.h"
#include "foundation/options/OptionGetter.h"
#include "foundation/options/OptionInformation.h"

namespace ZEV {

class PolicyOptionGetter;

// The server-pushed options of one session. A background thread refreshes
// them: at start, every hour, and at once on ForceUpdate or a sign-in
// change; each refresh asks every source that is due (user settings,
// policies, limits, links, in that order) and merges what they bring into
// the option map. Options read before the service sent them have their
// defaults; an option once received keeps its last value.
//
// Thread contract:
// - stateMutex_ guards running_, signedIn_, signedInChanged_ and options_.
//   GetOptionByType and IsRunning may be called from any thread.
// - waitMutex_ guards wakePending_ and waiting_ and is the mutex of wakeUp_. A wake-up is
//   a flag set under it, so one given between the thread's test of running_
//   and the start of its wait is not lost. Lock order: never stateMutex_
//   while holding waitMutex_ or the other way round.
// - lifecycleMutex_ serialises Start, Stop and the destructor (the owner's
//   thread); it guards thread_. The option thread never takes it.
// - The sources are used only on the option thread once it runs.
// - A ForceUpdate that arrives during a refresh causes another refresh
//   right after it.
class OptionManagement {
 public:
  // The four sources with their intervals: user settings and policies 24
  // hours, limits 8 hours, links 24 hours (these without sign-in). The
  // thread does not run yet.
  explicit OptionManagement(boost::shared_ptr<IOptionCallManager> calls);
  // With sources of the caller's choosing, asked in the order given;
  // `policySource` (may be null) is the one switched by type 20.
  OptionManagement(std::vector<boost::shared_ptr<OptionGetter>> sources,
                   boost::shared_ptr<PolicyOptionGetter> policySource);
  virtual ~OptionManagement();
  OptionManagement(const OptionManagement&) = delete;
  OptionManagement& operator=(const OptionManagement&) = delete;

  // No-op while running; after Stop it starts a new thread.
  void Start();
  // Returns once the thread has ended, promptly even while it waits; a
  // refresh in progress ends after the server call it is in.
  void Stop();
  bool IsRunning() const;
  // Records the value and wakes the thread to hand it to the sources.
  void SetSignedInState(bool signedIn);
  // Wakes the thread for a refresh; sources still fetch only when due.
  void ForceUpdate();
  // Never fails. Type 1 tells whether the preference "AutoUpdate" exists;
  // any other type is the stored option or the type's default record.
  OptionInformation GetOptionByType(OptionType type) const;
  // For tests, which must know where the thread stands rather than guess it
  // from time: true only while the thread is parked in its wait between
  // refreshes (it has let go of waitMutex_ there, so no refresh can start
  // before a wake-up or the hour).
  bool IsWaiting();
  // True from a wake-up until the thread takes it at the end of its wait.
  bool IsWakePending();

  // The option thread's loop and its two steps.
  void ExecuteThread();
  void Update();
  void UpdateSignedInState();

 private:
  void Wake();

  std::vector<boost::shared_ptr<OptionGetter>> sources_;
  boost::shared_ptr<PolicyOptionGetter> policySource_;

  mutable std::mutex stateMutex_;
  bool running_ = false;
  bool signedIn_ = false;
  bool signedInChanged_ = false;
  OptionMap options_;

  std::mutex waitMutex_;
  std::condition_variable wakeUp_;
  bool wakePending_ = false;
  bool waiting_ = false;

  std::mutex lifecycleMutex_;
  std::thread thread_;
};

}  // namespace ZEV
