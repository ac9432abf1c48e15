#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace ZEV {

// Turns SIGTERM, SIGINT and SIGHUP into a call on the GUI thread, so that a script or the
// session manager ends the agent through its ordinary quit (a clean stop of the UI
// controller). The handler only writes one byte to a pipe; the call happens in the event loop.
//
// Thread contract: one object per process, made on the GUI thread.
class TerminationSignals : public QObject {
  Q_OBJECT
 public:
  explicit TerminationSignals(std::function<void()> onSignal);
  ~TerminationSignals() override;

 private:
  static void Handle(int signal);

  std::function<void()> mOnSignal;
  QSocketNotifier* mNotifier = nullptr;
  static int sPipe[2];
};

}  // namespace ZEV
