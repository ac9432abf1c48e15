#pragma once

#include "foundation/options/OptionCall.h"

namespace ZEV {

// GET "/policies" with the session token: the policies set for the user.
class WSGetPolicyInfoCall : public OptionCall {
 public:
  static boost::shared_ptr<WSGetPolicyInfoCall> CreateInstance(
      boost::shared_ptr<IOptionCallManager> calls, Completion completion) {
    return Create<WSGetPolicyInfoCall>(std::move(calls), std::move(completion));
  }

 private:
  friend class OptionCall;
  WSGetPolicyInfoCall(boost::shared_ptr<IOptionCallManager> calls, Completion completion)
      : OptionCall(std::move(calls),
                   {OptionRequest::kServiceWithToken, L"/policies", L"GET/policies", {}},
                   std::move(completion)) {}
};

}  // namespace ZEV
