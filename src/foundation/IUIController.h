#pragma once

#include <string>

#include "foundation/IService.h"

namespace ZEV {

// What the core asks of the user interface. Called on the main thread.
class IUIController : public IService {
 public:
  std::wstring Service() const override { return L"UI Controller service"; }

  virtual void RefreshApplicationIcon() = 0;
  virtual void ShowWorkspaceRootFolder() = 0;
  virtual void ShowWorkspaceFolder(const std::wstring& path) = 0;
  virtual void RevealWorkspaceFile(const std::wstring& path) = 0;
  virtual void ShowFileSystemFolder(const std::wstring& path) = 0;
};

}  // namespace ZEV
