#pragma once

#include "foundation/options/OptionCall.h"

namespace ZEV {

// The kinds of settings the service answers; the agent asks for the limits.
enum SettingsType : int {
  kSettingsLimits = 0,
};

// GET "/workspace/settings?type=wsLimits&type=userLimits" with the session
// token: the workspace and user limits.
class WsGetSettingsCall : public OptionCall {
 public:
  static boost::shared_ptr<WsGetSettingsCall> CreateInstance(
      boost::shared_ptr<IOptionCallManager> calls, SettingsType kind, Completion completion) {
    return Create<WsGetSettingsCall>(std::move(calls), kind, std::move(completion));
  }
  SettingsType Kind() const { return kind_; }

 private:
  friend class OptionCall;
  WsGetSettingsCall(boost::shared_ptr<IOptionCallManager> calls, SettingsType kind,
                    Completion completion)
      : OptionCall(std::move(calls),
                   {OptionRequest::kServiceWithToken,
                    L"/workspace/settings?type=wsLimits&type=userLimits",
                    L"GET/workspace/settings",
                    {}},
                   std::move(completion)),
        kind_(kind) {}

  SettingsType kind_;
};

}  // namespace ZEV
