/*
 * Drives a loopback TCP socket by hand: the constructor connects, Send pushes raw bytes, and the
 * read calls collect what comes back. A descriptor of -1 stands for no connection and makes these
 * calls return at once. Reading all goes through ReadUntil, which sets closed_ when the peer ends
 * the stream or recv fails; later reads then return an empty string.
 */
#include "RawConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace ZEVRefTest {

RawConnection::RawConnection(int port) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

bool RawConnection::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (fd_ >= 0 && done < bytes.size()) {
    // May take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer an error
    // here instead of a SIGPIPE that would end the test process.
    const ssize_t sent = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(sent);
  }
  return fd_ >= 0;
}

std::string RawConnection::ReadUntil(const std::string& text, std::chrono::seconds limit) {
  std::string received;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (fd_ >= 0 && !closed_ && (text.empty() || received.find(text) == std::string::npos)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      break;
    }
    pollfd entry{fd_, POLLIN, 0};
    // Timeouts and interrupted polls go round again; the time left is recomputed from the fixed
    // end, so retries don't extend the limit.
    if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
      continue;
    }
    char buffer[4096];
    const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      closed_ = true;
      break;
    }
    received.append(buffer, static_cast<std::size_t>(count));
  }
  return received;
}

std::string RawConnection::ReadUntilClosed(std::chrono::seconds limit) {
  return ReadUntil(std::string(), limit);
}

bool RawConnection::WaitClosed(std::chrono::seconds limit) {
  ReadUntilClosed(limit);
  return closed_;
}

}  // namespace ZEVRefTest
