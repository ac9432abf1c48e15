#pragma once

#include <QObject>
#include <QPointer>

#include "foundation/IMainLoop.h"

namespace ZEV {

// The agent's main loop is Qt's event loop: a posted function runs as a queued call on the
// thread that made this object (the GUI thread). Installed as IMainLoop::Current() by the
// program, so every cross-thread marshaller of the core hands its work to the event loop.
//
// Thread contract: make it on the GUI thread after the QApplication exists; Post() may be
// called on any thread. Posts made after the receiver is gone are dropped.
class QtMainLoop : public IMainLoop {
 public:
  QtMainLoop();
  ~QtMainLoop() override;
  QtMainLoop(const QtMainLoop&) = delete;
  QtMainLoop& operator=(const QtMainLoop&) = delete;

  void Post(const boost::function<void()>& fn) override;

 private:
  QPointer<QObject> mReceiver;
};

}  // namespace ZEV
