#pragma once

#include <string>

namespace ZEV {

// Base of the long-lived services the application manager hands out.
class IService {
 public:
  virtual ~IService() = default;
  // A display name of the service.
  virtual std::wstring Service() const { return L"unknown"; }
};

}  // namespace ZEV
