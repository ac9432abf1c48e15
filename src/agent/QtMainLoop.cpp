#include "agent/QtMainLoop.h"

#include <QMetaObject>
#include <exception>

#include "foundation/Exceptions.h"
#include "foundation/Log.h"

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
      [fn] {
        // One failing function must not end the event loop (Qt does not let exceptions
        // pass through it).
        try {
          fn();
        } catch (const std::exception& e) {
          ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUtils, L"Caught exception in main loop: " << e);
        } catch (...) {
          ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kUtils, L"Caught unknown exception in main loop");
        }
      },
      Qt::QueuedConnection);
}

}  // namespace ZEV
