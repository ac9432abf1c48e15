#pragma once

#include <boost/shared_ptr.hpp>

#include "foundation/options/IOptionCallManager.h"

namespace ZEV {

class ServerCallManager;

// Option management's calls made by the session's call manager: each option request becomes
// a GET with an empty argument tree, the API context path put in front of its method path,
// signed, authenticated and mapped to the exception family by the call framework.
//
// Thread contract: CreateCall may be called from any thread (the option thread); the calls it
// makes are run by that thread alone.
class ServerOptionCallManager : public IOptionCallManager {
 public:
  explicit ServerOptionCallManager(boost::shared_ptr<ServerCallManager> calls);

  boost::shared_ptr<IOptionServerCall> CreateCall(const OptionRequest& request) override;

 private:
  boost::shared_ptr<ServerCallManager> calls_;
};

}  // namespace ZEV
