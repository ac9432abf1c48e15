#include "agent/QtMainLoop.h"

#include <QMetaObject>

namespace ZEV {

QtMainLoop::QtMainLoop() : mReceiver(new QObject) {}

QtMainLoop::~QtMainLoop() { delete mReceiver.data(); }

void QtMainLoop::Post(const boost::function<void()>& fn) {
  QObject* receiver = mReceiver.data();
  if (receiver == nullptr) {
    return;
  }
  QMetaObject::invokeMethod(
      receiver,
      // Qt's event loop must not see an exception.
      [fn] { RunGuarded(fn); },
      Qt::QueuedConnection);
}

}  // namespace ZEV
