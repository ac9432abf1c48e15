#pragma once

namespace ZEV {

// The initial population of the local workspace view: fetches the workspace's folder tree on
// a thread of its own, seeds the view and reports through InitalLWVFolderPopulatorCallback.
//
// Thread contract: Start and Stop are called on the main thread; Stop joins the thread.
class IInitialLWVFolderPopulator {
 public:
  virtual ~IInitialLWVFolderPopulator() = default;

  virtual void Start() = 0;
  virtual void Stop() = 0;
};

}  // namespace ZEV
