/*
 * Sends one line over a local socket and reads one line back, with a fresh connection for each
 * try, until an answer arrives or the limit passes. SendReopen is Ask with a fixed verb, and takes
 * an answer other than "ok" as failure too.
 */
#include "agent/AgentSocketClient.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

#include "agent/FileManagerRequest.h"

namespace ZEV {

bool AgentSocketClient::SendReopen(const std::string& socketPath, std::chrono::milliseconds limit) {
  return Ask(socketPath, "reopen", limit) == std::optional<std::string>("ok");
}

std::optional<std::string> AgentSocketClient::Ask(const std::string& socketPath,
                                              const std::string& line,
                                              std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  const QString path = QString::fromStdString(socketPath);
  const qint64 longest = FileManagerRequest::kMaxLineBytes * 4;
  // The first agent may still be starting: its socket appears once its launch has run.
  while (clock.elapsed() < limit.count()) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(1000)) {
      socket.write(QByteArray::fromStdString(line) + '\n');
      socket.flush();
      while (!socket.canReadLine() && clock.elapsed() < limit.count()) {
        // A wait that merely times out goes round again; only a lost connection leaves this loop
        // early. The outer loop then connects anew and sends the whole line again.
        if (!socket.waitForReadyRead(1000) && socket.state() != QLocalSocket::ConnectedState) {
          break;
        }
      }
      if (socket.canReadLine()) {
        return socket.readLine(longest).chopped(1).toStdString();
      }
    }
    QThread::msleep(100);
  }
  return std::nullopt;
}

}  // namespace ZEV
