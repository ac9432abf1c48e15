#pragma once

// A line client of the agent's socket for tests whose agent side runs on the test's own event
// loop: every wait turns that loop until the condition holds.

#include <QCoreApplication>
#include <QLocalSocket>
#include <string>

#include "support/WaitFor.h"

namespace ZEVTest {

// Runs the event loop until the condition holds; false when it never did.
template <typename Condition>
bool Pump(Condition condition) {
  return WaitFor([&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
  });
}

inline bool Connect(QLocalSocket& client, const std::string& path) {
  client.connectToServer(QString::fromStdString(path));
  return Pump([&] { return client.state() == QLocalSocket::ConnectedState; });
}

// The next line without its newline; "<closed>" when the agent closed first.
inline std::string NextLine(QLocalSocket& client) {
  Pump([&] { return client.canReadLine() || client.state() != QLocalSocket::ConnectedState; });
  if (!client.canReadLine()) {
    return "<closed>";
  }
  return client.readLine().chopped(1).toStdString();
}

// Sends one request and returns its answer.
inline std::string Ask(QLocalSocket& client, const std::string& line) {
  client.write(QByteArray::fromStdString(line) + '\n');
  return NextLine(client);
}

}  // namespace ZEVTest
