#pragma once

#include "foundation/options/OptionCall.h"

namespace ZEV {

// GET "/system/links" without authentication: the web links, which the
// agent needs before anyone signs in.
class WsGetLinksCall : public OptionCall {
 public:
  static boost::shared_ptr<WsGetLinksCall> CreateInstance(
      boost::shared_ptr<IOptionCallManager> calls, Completion completion) {
    return Create<WsGetLinksCall>(std::move(calls), std::move(completion));
  }

 private:
  friend class OptionCall;
  WsGetLinksCall(boost::shared_ptr<IOptionCallManager> calls, Completion completion)
      : OptionCall(std::move(calls),
                   {OptionRequest::kServiceWithoutAuthentication,
                    L"/system/links",
                    L"GET/system/links",
                    {}},
                   std::move(completion)) {}
};

}  // namespace ZEV
