#pragma once

#include <boost/property_tree/ptree.hpp>
#include <boost/shared_ptr.hpp>
#include <chrono>
#include <map>

#include "foundation/options/IOptionCallManager.h"
#include "foundation/options/OptionCall.h"
#include "foundation/options/OptionInformation.h"

namespace ZEV {

typedef std::map<OptionType, OptionInformation> OptionMap;

// A source of server-pushed options with its own refresh interval. It is
// due at its first chance (made as if last updated one interval ago) and
// then once per interval, and only while it may work: after sign-in, or at
// any time when it does not need one.
//
// Thread contract: after construction only the option thread uses a source
// (Update, Options, the setters), so it takes no lock.
class OptionGetter {
 public:
  virtual ~OptionGetter();
  OptionGetter(const OptionGetter&) = delete;
  OptionGetter& operator=(const OptionGetter&) = delete;

  // Fetches fresh values synchronously when due and CallAllowed(); answers
  // whether it was due, whatever it then did. A due source that may not
  // call sets no update time, so it stays due.
  virtual bool Update();
  // The options gathered since the last call; the source's own map is then
  // empty.
  virtual OptionMap Options();

  void SetSignedInState(bool signedIn) { signedIn_ = signedIn; }
  void SetSignedInNotNeeded() { signedInNotNeeded_ = true; }
  bool CheckIfUpdateNeeded() const;
  void SetLastUpdateTime() { lastUpdate_ = std::chrono::system_clock::now(); }

 protected:
  OptionGetter(boost::shared_ptr<IOptionCallManager> calls, long long intervalHours);

  virtual bool CallAllowed() { return true; }
  // The source's call, its completion bound to the source.
  virtual boost::shared_ptr<OptionCall> MakeCall() = 0;

  // For a completion: the answer to process, or null when the call failed
  // or brought none. Drops the call when there is one.
  boost::shared_ptr<boost::property_tree::wptree> TakeResponse(bool success);
  // A later option of the same type replaces the earlier one.
  void Store(const OptionInformation& option) { options_[option.GetOptionType()] = option; }

  boost::shared_ptr<IOptionCallManager> calls_;

 private:
  std::chrono::system_clock::time_point lastUpdate_;
  std::chrono::hours interval_;
  bool signedIn_ = false;
  bool signedInNotNeeded_ = false;
  OptionMap options_;
  boost::shared_ptr<OptionCall> call_;
};

}  // namespace ZEV
