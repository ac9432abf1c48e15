#pragma once

#include "foundation/IService.h"

namespace ZEV {

// The signed-in session as the application manager hands it out; the
// session's own operations belong to its concrete class.
class ISession : public IService {
 public:
  std::wstring Service() const override { return L"Session service"; }
};

}  // namespace ZEV
