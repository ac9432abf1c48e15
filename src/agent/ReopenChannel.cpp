/*
 * Holds both ends of a short line exchange over a local socket. The listening end checks each new
 * peer's user before it reads anything, then answers complete lines as they arrive through Qt
 * signals. SendReopen is the other end and uses blocking waits, so it needs no running event loop;
 * it connects anew until it reads the expected answer or time runs out.
 */
#include "agent/ReopenChannel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {
namespace {

// The newline is part of the comparison, because readLine keeps it.
const QByteArray kReopen = QByteArrayLiteral("reopen\n");
const QByteArray kOk = QByteArrayLiteral("ok\n");

bool PeerIsThisUser(QLocalSocket* socket) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  const int fd = static_cast<int>(socket->socketDescriptor());
  return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         peer.uid == ::geteuid();
}

}  // namespace

ReopenChannel::ReopenChannel(std::string socketPath, std::function<void()> onReopen)
    : mSocketPath(std::move(socketPath)), mOnReopen(std::move(onReopen)),
      mServer(new QLocalServer(this)) {
  // The access option takes effect only when set before listen().
  mServer->setSocketOptions(QLocalServer::UserAccessOption);
  connect(mServer, &QLocalServer::newConnection, this, &ReopenChannel::OnNewConnection);
}

ReopenChannel::~ReopenChannel() { mServer->close(); }

bool ReopenChannel::Listen() {
  const QString path = QString::fromStdString(mSocketPath);
  // A socket file left by a crashed process would make listen() fail with the address in use.
  QLocalServer::removeServer(path);
  if (!mServer->listen(path)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup,
                 L"Cannot listen on " << UTF8ToWide(mSocketPath) << L": "
                                      << mServer->errorString().toStdWString());
    return false;
  }
  return true;
}

void ReopenChannel::OnNewConnection() {
  // One signal may stand for several waiting connections, so the queue is emptied.
  while (QLocalSocket* socket = mServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsThisUser(socket)) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kStartup, L"Refused a connection of another user");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
  }
}

void ReopenChannel::OnReadyRead(QLocalSocket* socket) {
  while (socket->canReadLine()) {
    const QByteArray line = socket->readLine(64);
    if (line == kReopen) {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStartup, L"Another start handed over: reopen");
      // The answer is flushed before the callback runs, so the newcomer does not wait for the
      // reopening work.
      socket->write(kOk);
      socket->flush();
      if (mOnReopen) {
        mOnReopen();
      }
    } else {
      socket->write(QByteArrayLiteral("unknown\n"));
    }
  }
  // What is left here has no newline yet; dropping the client beyond 64 bytes keeps an endless
  // line from filling memory.
  if (socket->bytesAvailable() > 64) {
    socket->abort();
  }
}

bool ReopenChannel::SendReopen(const std::string& socketPath, std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  const QString path = QString::fromStdString(socketPath);
  // The first agent may still be starting: its socket appears once its launch has run.
  while (clock.elapsed() < limit.count()) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (socket.waitForConnected(1000)) {
      socket.write(kReopen);
      socket.flush();
      while (!socket.canReadLine() && clock.elapsed() < limit.count()) {
        // A false return may be a mere timeout, so only a lost connection ends the wait early. The
        // limit is checked between waits, so the call can overrun it by about a second.
        if (!socket.waitForReadyRead(1000) && socket.state() != QLocalSocket::ConnectedState) {
          break;
        }
      }
      if (socket.canReadLine() && socket.readLine(64) == kOk) {
        return true;
      }
    }
    QThread::msleep(100);
  }
  return false;
}

}  // namespace ZEV
