/*
 * Sends one line to a Unix stream socket and returns the first line that comes back. Ask opens a
 * new connection for each request, then alternates poll and recv until a line feed, the deadline,
 * the size cap or a closed connection ends the wait. Failures up to the connection give kNoAgent,
 * later ones kSilent.
 */
#include "uninstaller/AgentSocketLine.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ZEV {
namespace {

// A line longer than the agent's longest answer means something else answers there.
constexpr size_t kLongestAnswer = 64 * 1024;

// Owns the descriptor, so that each early return in Ask closes it.
class Socket {
 public:
  Socket() : mFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (mFd >= 0) {
      ::close(mFd);
    }
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Fd() const { return mFd; }

 private:
  int mFd;
};

}  // namespace

AgentSocketLine::Outcome AgentSocketLine::Ask(const std::string& socketPath,
                                              const std::string& line,
                                              std::chrono::milliseconds limit,
                                              std::string& answer) {
  answer.clear();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating null must fit as well: with Linux's 108 bytes, the longest path is 107
  // characters.
  if (socketPath.size() >= sizeof address.sun_path) {
    return Outcome::kNoAgent;
  }
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  Socket socket;
  if (socket.Fd() < 0 ||
      ::connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return Outcome::kNoAgent;
  }
  const std::string request = line + "\n";
  // MSG_NOSIGNAL turns a closed peer into an error return; SIGPIPE would by default end the
  // process.
  if (::send(socket.Fd(), request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    return Outcome::kSilent;
  }
  // Fixed once, so an agent trickling bytes cannot extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string received;
  while (received.find('\n') == std::string::npos && received.size() < kLongestAnswer) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Also keeps a negative timeout, which means no limit, away from poll.
    if (left.count() <= 0) {
      return Outcome::kSilent;
    }
    pollfd waiting{socket.Fd(), POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return Outcome::kSilent;
    }
    char buffer[512];
    const ssize_t got = ::recv(socket.Fd(), buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return Outcome::kSilent;
    }
    received.append(buffer, static_cast<size_t>(got));
  }
  const std::string::size_type end = received.find('\n');
  if (end == std::string::npos) {
    return Outcome::kSilent;
  }
  // Anything after the first line feed is dropped.
  answer = received.substr(0, end);
  return Outcome::kAnswered;
}

}  // namespace ZEV
