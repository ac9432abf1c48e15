#pragma once

#include <QObject>
#include <functional>
#include <set>
#include <string>

class QLocalServer;
class QLocalSocket;
class QTimer;
class QByteArray;

namespace ZEV {

class FileManagerService;

// The running agent's one socket in its runtime folder, served line by line (see
// doc/filemanager-protocol.md). A second start hands over through it ("reopen": the agent
// treats it as being opened again), tarnwickctl ends the agent ("quit"), and file-manager
// clients ask the verbs of FileManagerService; a "subscribe" connection also receives pushes.
// A peer of another user is refused; a client whose unread lines pass a bound is dropped.
// At most kMaxClients are served at once: one more is answered "error busy" and let go, so
// that a flood of connections cannot use up the agent's descriptors. Should the listener
// still stop (accepting fails while descriptors run short, and the listener then closes), it
// listens again once it can. Clients speak through AgentSocketClient.
//
// Thread contract: the server lives on the GUI thread and calls onReopen there; PostChanged
// may be called from any thread.
class AgentSocketServer : public QObject {
  Q_OBJECT
 public:
  // Far more than the file manager's windows and tarnwickctl ever hold at once.
  static constexpr int kMaxClients = 64;
  // How often a listener that stopped is started again.
  static constexpr int kRelistenIntervalMs = 1000;

  AgentSocketServer(std::string socketPath, std::function<void()> onReopen);
  ~AgentSocketServer() override;

  // Starts listening, replacing a socket file left by an agent that ended. False when it
  // cannot listen or another agent still answers on the socket.
  bool Listen();

  // The agent quits through this when a client sends "quit"; without it the verb is
  // unavailable.
  void SetOnQuit(std::function<void()> onQuit) { mOnQuit = std::move(onQuit); }

  // The verbs other than "reopen" and "subscribe" go to this service; without one they are
  // answered "error unavailable". The service must outlive this server.
  void SetService(FileManagerService* service) { mService = service; }

  // The state of an item changed (path relative to the workspace folder): subscribers are
  // told about it and its folders. Safe from any thread; the pushes are made later on the GUI
  // thread, so the caller never waits.
  void PostChanged(const std::string& relativePath);
  // Tells every subscriber to ask again about everything. GUI thread only.
  void PushRefresh();

 private:
  void OnNewConnection();
  // Listens again when the listener stopped; nothing while it listens.
  void KeepListening();
  void OnReadyRead(QLocalSocket* socket);
  void Answer(QLocalSocket* socket, const QByteArray& line);
  void PushChanged(const std::string& relativePath);
  void Push(const QByteArray& line);

  static constexpr qint64 kMaxPendingBytes = 1 << 20;

  std::string mSocketPath;
  std::function<void()> mOnReopen;
  std::function<void()> mOnQuit;
  QLocalServer* mServer;
  QTimer* mRelisten;
  FileManagerService* mService = nullptr;
  std::set<QLocalSocket*> mClients;
  std::set<QLocalSocket*> mSubscribers;
  // A client was turned away since the clients last fell to half the bound (logged once).
  bool mRefusing = false;
  // The listener stopped and is not back yet (logged once).
  bool mListenLost = false;
};

}  // namespace ZEV
