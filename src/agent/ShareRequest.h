#pragma once

#include <QObject>
#include <functional>
#include <string>

namespace ZEV {

class IAgentAlerts;

// A share request from a file-manager client, run on the agent's event loop after the client
// has had its answer, so that no client waits on a question to the user. While
// synchronisation is paused the user is asked first: "No" drops the request, "Yes" resumes
// and goes on to the share window.
//
// Thread contract: main thread only.
class ShareRequest {
 public:
  struct Parts {
    IAgentAlerts* alerts = nullptr;
    std::function<bool()> isPaused;
    std::function<void()> resume;
    // Opens the share window on the managing pane (manage) or the sharing pane.
    std::function<void(const std::string& path, bool manage)> showPane;
  };

  explicit ShareRequest(Parts parts) : mParts(std::move(parts)) {}

  // Queues the request; returns at once.
  void Start(const std::string& absolutePath, bool manage);
  // The request itself, asking the user when paused.
  void Run(const std::string& absolutePath, bool manage);

 private:
  Parts mParts;
  // Cancels a queued request when this object goes first.
  QObject mQueue;
};

}  // namespace ZEV
