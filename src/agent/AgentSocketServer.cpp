#include "agent/AgentSocketServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "agent/FileManagerRequest.h"
#include "agent/FileManagerService.h"
#include "agent/scripting/ScriptCommandService.h"
#include "foundation/Log.h"
#include "foundation/TextUtils.h"

namespace ZEV {
namespace {

bool PeerIsThisUser(QLocalSocket* socket) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  const int fd = static_cast<int>(socket->socketDescriptor());
  return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         peer.uid == ::geteuid();
}

}  // namespace

AgentSocketServer::AgentSocketServer(std::string socketPath, std::function<void()> onReopen)
    : mSocketPath(std::move(socketPath)), mOnReopen(std::move(onReopen)),
      mServer(new QLocalServer(this)), mRelisten(new QTimer(this)) {
  mServer->setSocketOptions(QLocalServer::UserAccessOption);
  connect(mServer, &QLocalServer::newConnection, this, &AgentSocketServer::OnNewConnection);
  // QLocalServer closes its listener, socket file and all, when an accept fails (as it does
  // while the process has no descriptor left) and says nothing: only a look tells.
  mRelisten->setInterval(kRelistenIntervalMs);
  connect(mRelisten, &QTimer::timeout, this, &AgentSocketServer::KeepListening);
}

AgentSocketServer::~AgentSocketServer() {
  // The connections are the listener's children: they go while mSubscribers still exists.
  delete mServer;
}

bool AgentSocketServer::Listen() {
  const QString path = QString::fromStdString(mSocketPath);
  // The file may be left by an agent that was killed; it is replaced only when nothing
  // answers on it, so that a live agent's socket is never taken over.
  QLocalSocket probe;
  probe.connectToServer(path);
  if (probe.waitForConnected(1000)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup,
                 L"Another agent listens on " << UTF8ToWide(mSocketPath));
    return false;
  }
  QLocalServer::removeServer(path);
  if (!mServer->listen(path)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kStartup,
                 L"Cannot listen on " << UTF8ToWide(mSocketPath) << L": "
                                      << mServer->errorString().toStdWString());
    return false;
  }
  mRelisten->start();
  return true;
}

void AgentSocketServer::KeepListening() {
  if (mServer->isListening()) {
    return;
  }
  if (!mListenLost) {
    mListenLost = true;
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kPearl,
                 L"The socket stopped listening (" << mServer->errorString().toStdWString()
                                                   << L"): listening again");
  }
  // Only this agent, which holds the instance lock, ever listens here: whatever file is left
  // at the path is its own.
  const QString path = QString::fromStdString(mSocketPath);
  QLocalServer::removeServer(path);
  if (mServer->listen(path)) {
    mListenLost = false;
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kPearl, L"The socket listens again");
  }
}

void AgentSocketServer::OnNewConnection() {
  while (QLocalSocket* socket = mServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket] {
      mClients.erase(socket);
      mSubscribers.erase(socket);
    });
    if (!PeerIsThisUser(socket)) {
      ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kPearl, L"Refused a connection of another user");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    if (static_cast<int>(mClients.size()) >= kMaxClients) {
      if (!mRefusing) {
        mRefusing = true;
        ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kPearl,
                     L"Turning clients away: " << kMaxClients << L" are connected");
      }
      socket->write("error busy\n");
      socket->flush();
      socket->abort();
      socket->deleteLater();
      continue;
    }
    if (static_cast<int>(mClients.size()) < kMaxClients / 2) {
      mRefusing = false;
    }
    mClients.insert(socket);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
  }
}

void AgentSocketServer::OnReadyRead(QLocalSocket* socket) {
  const int limit = FileManagerRequest::kMaxLineBytes;
  while (socket->state() == QLocalSocket::ConnectedState && socket->canReadLine()) {
    QByteArray line = socket->readLine(limit + 1);
    if (!line.endsWith('\n')) {
      Answer(socket, QByteArrayLiteral("error line-too-long"));
      socket->disconnectFromServer();
      return;
    }
    line.chop(1);
    const FileManagerRequest request = FileManagerRequest::Parse(line);
    if (!request.IsValid()) {
      Answer(socket, "error " + QByteArray::fromStdString(request.error));
    } else if (request.verb == "reopen") {
      ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kStartup, L"Another start handed over: reopen");
      Answer(socket, QByteArrayLiteral("ok"));
      socket->flush();
      if (mOnReopen) {
        mOnReopen();
      }
    } else if (request.verb == "quit" && mOnQuit) {
      Answer(socket, QByteArrayLiteral("ok"));
      // After this turn of the event loop, so that the answer is out first.
      QTimer::singleShot(0, this, mOnQuit);
    } else if (request.verb == "subscribe") {
      mSubscribers.insert(socket);
      Answer(socket, QByteArrayLiteral("ok"));
    } else if (ScriptCommandService::Handles(request.verb)) {
      Answer(socket, ScriptCommandService::Answer(request));
    } else if (mService) {
      Answer(socket, mService->Answer(request));
      if (request.verb == "hello") {
        PushRefresh();
      }
    } else {
      Answer(socket, QByteArrayLiteral("error unavailable"));
    }
  }
  if (socket->state() == QLocalSocket::ConnectedState && socket->bytesAvailable() >= limit) {
    Answer(socket, QByteArrayLiteral("error line-too-long"));
    socket->disconnectFromServer();
  }
}

void AgentSocketServer::Answer(QLocalSocket* socket, const QByteArray& line) {
  // A client that does not read its answers must not make the agent hold them without end.
  if (socket->bytesToWrite() + line.size() + 1 > kMaxPendingBytes) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kPearl, L"Dropped a client that does not read");
    socket->abort();
    return;
  }
  socket->write(line + '\n');
  // Out now, not at the next turn of the event loop: what the agent does after answering (a
  // question to the user, say) must not hold the answer back.
  socket->flush();
}

void AgentSocketServer::PostChanged(const std::string& relativePath) {
  QMetaObject::invokeMethod(this, [this, relativePath] { PushChanged(relativePath); },
                            Qt::QueuedConnection);
}

void AgentSocketServer::PushChanged(const std::string& relativePath) {
  if (!mService) {
    return;
  }
  for (const std::string& path : mService->ChangedPaths(relativePath)) {
    Push("changed " + FileManagerRequest::Encode(path));
  }
}

void AgentSocketServer::PushRefresh() { Push(QByteArrayLiteral("refresh")); }

void AgentSocketServer::Push(const QByteArray& line) {
  // A copy: a subscriber that is dropped leaves the set while this runs.
  const std::set<QLocalSocket*> subscribers = mSubscribers;
  for (QLocalSocket* socket : subscribers) {
    if (socket->state() == QLocalSocket::ConnectedState) {
      Answer(socket, line);
    }
  }
}

}  // namespace ZEV
