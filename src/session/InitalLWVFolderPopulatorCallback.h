#pragma once

namespace ZEV {

// How the initial population of the local workspace view reports its end.
//
// Thread contract: called on the main thread.
class InitalLWVFolderPopulatorCallback {
 public:
  virtual ~InitalLWVFolderPopulatorCallback() = default;

  virtual void OnLWVSetupComplete() = 0;
  virtual void OnLWVSetupConnectionError() = 0;
  virtual void OnLWVSetupError() = 0;
};

}  // namespace ZEV
