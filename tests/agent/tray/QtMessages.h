#pragma once

// Records what Qt writes through its message handler (warnings among it) while the recorder
// lives; the messages still reach the handler that was there before.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace ZEVTest {

class QtMessages {
 public:
  QtMessages() {
    Messages().clear();
    sPrevious = qInstallMessageHandler(&QtMessages::Record);
  }
  ~QtMessages() { qInstallMessageHandler(sPrevious); }
  QtMessages(const QtMessages&) = delete;
  QtMessages& operator=(const QtMessages&) = delete;

  // The messages recorded so far that contain the text.
  QStringList Containing(const QString& text) const { return Messages().filter(text); }

 private:
  static QStringList& Messages() {
    static QStringList messages;
    return messages;
  }
  static void Record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    Messages().append(message);
    if (sPrevious != nullptr) {
      sPrevious(type, context, message);
    }
  }

  static inline QtMessageHandler sPrevious = nullptr;
};

}  // namespace ZEVTest
