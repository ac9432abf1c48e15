/*
 * Defers each request with a zero-delay timer and checks for a pause only when Run executes, so a
 * pause or resume made in between still counts.
 */
#include "agent/ShareRequest.h"

#include <QTimer>

#include "agent/IAgentAlerts.h"

namespace ZEV {

void ShareRequest::Start(const std::string& absolutePath, bool manage) {
  QTimer::singleShot(0, &mQueue,
                     [this, absolutePath, manage] { Run(absolutePath, manage); });
}

void ShareRequest::Run(const std::string& absolutePath, bool manage) {
  if (mParts.isPaused()) {
    if (!mParts.alerts->AskResumeToShare()) {
      return;
    }
    mParts.resume();
  }
  mParts.showPane(absolutePath, manage);
}

}  // namespace ZEV
