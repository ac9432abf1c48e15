#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>

class QLocalServer;
class QLocalSocket;
class QByteArray;

namespace ZEV {

class FileManagerService;

// The running agent's socket in its runtime folder, served line by line (see
// doc/filemanager-protocol.md). Through it a second start hands over to the agent: the
// newcomer sends "reopen", the agent answers "ok" and treats it as being opened again. A peer
// of another user is refused; a client whose unread answers pass a bound is dropped.
//
// Thread contract: the server lives on the GUI thread and calls onReopen there. SendReopen is
// for the second process's main thread.
class ReopenChannel : public QObject {
  Q_OBJECT
 public:
  ReopenChannel(std::string socketPath, std::function<void()> onReopen);
  ~ReopenChannel() override;

  // Starts listening, replacing a socket file left by an agent that ended. False when it
  // cannot listen or another agent still answers on the socket.
  bool Listen();

  // Waits until the socket accepts a connection, sends "reopen" and waits for the answer.
  // False when no agent answered within the limit.
  static bool SendReopen(const std::string& socketPath, std::chrono::milliseconds limit);
  // Sends one request line (without newline) as a client and returns the answer line without
  // its newline; nothing when no agent answered within the limit.
  static std::optional<std::string> Ask(const std::string& socketPath, const std::string& line,
                                        std::chrono::milliseconds limit);

  // The agent quits through this when a client sends "quit"; without it the verb is
  // unavailable.
  void SetOnQuit(std::function<void()> onQuit) { mOnQuit = std::move(onQuit); }

  // The verbs other than "reopen" and "subscribe" go to this service; without one they are
  // answered "error unavailable". The service must outlive this channel.
  void SetService(FileManagerService* service) { mService = service; }

  // The state of an item changed: its subscribers are told about it and its folders. Safe
  // from any thread; the pushes are made later on the GUI thread, so the caller never waits.
  void PostChanged(const std::string& absolutePath);
  // Tells every subscriber to ask again about everything. GUI thread only.
  void PushRefresh();

 private:
  void OnNewConnection();
  void OnReadyRead(QLocalSocket* socket);
  void Answer(QLocalSocket* socket, const QByteArray& line);
  void PushChanged(const std::string& absolutePath);
  void Push(const QByteArray& line);

  static constexpr qint64 kMaxPendingBytes = 1 << 20;

  std::string mSocketPath;
  std::function<void()> mOnReopen;
  std::function<void()> mOnQuit;
  QLocalServer* mServer;
  FileManagerService* mService = nullptr;
  std::set<QLocalSocket*> mSubscribers;
};

}  // namespace ZEV
