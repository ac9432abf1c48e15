#pragma once

namespace ZEV {

// Told by the update agent, on the main thread, that a newer version is known; the listener asks
// the agent for the texts it shows.
class IUpdateNotification {
 public:
  virtual ~IUpdateNotification() = default;

  virtual void OnUpdateAvailable(bool mandatory) = 0;
};

}  // namespace ZEV
