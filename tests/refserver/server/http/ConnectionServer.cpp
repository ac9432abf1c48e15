#include "http/ConnectionServer.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace ZEVRef {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSliceMs = 100;  // how often a waiting connection looks whether the server stops

thread_local bool closeAfterAnswer = false;

void AddressOf(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int result = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                          : ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  if (result == 0 && ::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host,
                                   service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(service);
  }
}

// One connection's bytes, with the deadlines of ConnectionLimits. Reading and writing go through
// the TLS session when there is one.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(socket_t sock, SSL* ssl, const ConnectionLimits& limits,
                 const std::atomic<socket_t>& listening)
      : sock_(sock), ssl_(ssl), limits_(limits), listening_(listening) {}

  // A new request begins: its headers must be complete within the header time-out.
  void StartRequest() {
    phase_ = Phase::kHeaders;
    deadline_ = Clock::now() + std::chrono::seconds(limits_.headerTimeoutSeconds);
  }
  // The headers are in; the body, if the handler reads one, is held to the minimum rate.
  void HeadersDone() { phase_ = Phase::kHandling; }

  bool is_readable() const override { return true; }
  bool is_writable() const override { return Wait(POLLOUT, Clock::time_point::max()); }

  ssize_t read(char* ptr, std::size_t size) override {
    if (phase_ == Phase::kHandling) {
      phase_ = Phase::kBody;
      bodyStart_ = Clock::now();
      bodyBytes_ = 0;
    }
    if (phase_ == Phase::kBody) {
      deadline_ =
          bodyStart_ + std::chrono::seconds(limits_.bodyGraceSeconds) +
          std::chrono::milliseconds(bodyBytes_ * 1000 /
                                    std::max<std::uint64_t>(1, limits_.bodyMinBytesPerSecond));
    }
    ssize_t count = 0;
    if (Buffered() == 0 && size < sizeof buffer_) {
      // The request line and headers are read a byte at a time: one receive serves many reads.
      if (!Pending() && !Wait(POLLIN, deadline_)) {
        return -1;
      }
      count = Receive(buffer_, sizeof buffer_);
      if (count <= 0) {
        return count;
      }
      bufferStart_ = 0;
      bufferEnd_ = static_cast<std::size_t>(count);
    }
    if (Buffered() > 0) {
      count = static_cast<ssize_t>(std::min(size, Buffered()));
      std::copy(buffer_ + bufferStart_, buffer_ + bufferStart_ + count, ptr);
      bufferStart_ += static_cast<std::size_t>(count);
    } else {
      if (!Pending() && !Wait(POLLIN, deadline_)) {
        return -1;
      }
      count = Receive(ptr, size);
    }
    if (count > 0 && phase_ == Phase::kBody) {
      bodyBytes_ += static_cast<std::uint64_t>(count);
    }
    return count;
  }

  // Bytes received and not yet read (the start of a next request, say).
  std::size_t Buffered() const { return bufferEnd_ - bufferStart_; }

  ssize_t write(const char* ptr, std::size_t size) override {
    if (!Wait(POLLOUT, Clock::time_point::max())) {
      return -1;
    }
    if (ssl_ != nullptr) {
      const int count =
          SSL_write(ssl_, ptr, static_cast<int>(std::min<std::size_t>(size, INT32_MAX)));
      return count > 0 ? count : -1;
    }
    for (;;) {
      const ssize_t count = ::send(sock_, ptr, size, MSG_NOSIGNAL);
      if (count >= 0 || errno != EINTR) {
        return count;
      }
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(sock_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    AddressOf(sock_, false, ip, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  enum class Phase { kHeaders, kHandling, kBody };

  bool Pending() const { return ssl_ != nullptr && SSL_pending(ssl_) > 0; }

  ssize_t Receive(char* ptr, std::size_t size) {
    if (ssl_ != nullptr) {
      const int count =
          SSL_read(ssl_, ptr, static_cast<int>(std::min<std::size_t>(size, INT32_MAX)));
      return count > 0 ? count : (SSL_get_error(ssl_, count) == SSL_ERROR_ZERO_RETURN ? 0 : -1);
    }
    for (;;) {
      const ssize_t count = ::recv(sock_, ptr, size, 0);
      if (count >= 0 || errno != EINTR) {
        return count;
      }
    }
  }

  // Waits until the socket is ready, giving up at `deadline`, after the idle time-out without
  // any readiness, or when the server stops.
  bool Wait(short events, Clock::time_point deadline) const {
    const auto idleEnd = Clock::now() + std::chrono::seconds(limits_.idleTimeoutSeconds);
    for (;;) {
      const auto now = Clock::now();
      if (now >= deadline || now >= idleEnd || listening_ == INVALID_SOCKET) {
        return false;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::min(deadline, idleEnd) - now);
      pollfd entry{sock_, events, 0};
      const int ready =
          ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(left.count() + 1, kSliceMs)));
      if (ready > 0) {
        return true;
      }
      if (ready < 0 && errno != EINTR) {
        return false;
      }
    }
  }

  socket_t sock_;
  SSL* ssl_;
  const ConnectionLimits& limits_;
  const std::atomic<socket_t>& listening_;
  Phase phase_ = Phase::kHeaders;
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point bodyStart_;
  std::uint64_t bodyBytes_ = 0;
  char buffer_[4096];
  std::size_t bufferStart_ = 0;
  std::size_t bufferEnd_ = 0;
};

// Waits for the next request of a kept-alive connection.
bool AwaitRequest(const DeadlineStream& stream, socket_t sock, SSL* ssl, int seconds,
                  const std::atomic<socket_t>& listening) {
  if (stream.Buffered() > 0 || (ssl != nullptr && SSL_pending(ssl) > 0)) {
    return true;
  }
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (listening != INVALID_SOCKET && Clock::now() < end) {
    pollfd entry{sock, POLLIN, 0};
    const int ready = ::poll(&entry, 1, kSliceMs);
    if (ready > 0) {
      return true;
    }
    if (ready < 0 && errno != EINTR) {
      return false;
    }
  }
  return false;
}

bool Serve(socket_t sock, SSL* ssl, const ConnectionLimits& limits,
           const std::atomic<socket_t>& listening,
           const std::function<bool(httplib::Stream&, bool, bool&,
                                    const std::function<void(httplib::Request&)>&)>& process) {
  DeadlineStream stream(sock, ssl, limits, listening);
  bool served = false;
  for (std::size_t left = limits.keepAliveRequests; left > 0; --left) {
    if (!AwaitRequest(stream, sock, ssl, limits.keepAliveSeconds, listening)) {
      break;
    }
    stream.StartRequest();
    closeAfterAnswer = false;
    bool closed = false;
    served = process(stream, left == 1, closed, [&](httplib::Request& request) {
      stream.HeadersDone();
      if (ssl != nullptr) {
        request.ssl = ssl;
      }
    });
    if (!served || closed || closeAfterAnswer) {
      break;
    }
  }
  return served;
}

// Ends a connection. When an answer went out without its request's body having been read, the
// client may still be sending: closing at once would reset the connection and could destroy the
// answer before the client reads it. So the server stops writing first and throws away what still
// arrives for a moment, then closes.
void CloseSocket(socket_t sock) {
  if (closeAfterAnswer) {
    ::shutdown(sock, SHUT_WR);
    const auto end = Clock::now() + std::chrono::seconds(1);
    std::size_t drained = 0;
    char buffer[16384];
    while (Clock::now() < end && drained < (1u << 20)) {
      pollfd entry{sock, POLLIN, 0};
      if (::poll(&entry, 1, kSliceMs) <= 0) {
        continue;
      }
      const ssize_t count = ::recv(sock, buffer, sizeof buffer, 0);
      if (count <= 0) {
        break;
      }
      drained += static_cast<std::size_t>(count);
    }
    closeAfterAnswer = false;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

void SetNoDelay(socket_t sock) {
  const int on = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

void CloseConnectionAfterAnswer() { closeAfterAnswer = true; }

template <>
bool ConnectionServer<httplib::Server>::process_and_close_socket(socket_t sock) {
  SetNoDelay(sock);
  const bool served = Serve(sock, nullptr, limits_, this->svr_sock_,
                            [this](httplib::Stream& stream, bool last, bool& closed,
                                   const std::function<void(httplib::Request&)>& setup) {
                              return this->process_request(stream, last, closed, setup);
                            });
  CloseSocket(sock);
  return served;
}

template <>
bool ConnectionServer<httplib::SSLServer>::process_and_close_socket(socket_t sock) {
  SetNoDelay(sock);
  bool served = false;
  SSL* ssl = SSL_new(this->ssl_context());
  if (ssl != nullptr) {
    SSL_set_fd(ssl, sock);
    // The listening loop gave the socket receive and send time-outs, so a silent client cannot
    // hold the handshake forever.
    if (SSL_accept(ssl) == 1) {
      served = Serve(sock, ssl, limits_, this->svr_sock_,
                     [this](httplib::Stream& stream, bool last, bool& closed,
                            const std::function<void(httplib::Request&)>& setup) {
                       return this->process_request(stream, last, closed, setup);
                     });
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
  }
  CloseSocket(sock);
  return served;
}

template class ConnectionServer<httplib::Server>;
template class ConnectionServer<httplib::SSLServer>;

void ConnectionThreads::enqueue(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) {
    return;
  }
  jobs_.push_back(std::move(fn));
  // Idle threads that were woken but have not taken their job yet still count as idle: compare
  // with the waiting jobs, so that no connection waits behind another while a thread could start.
  if (jobs_.size() > idle_ && threads_.size() < maxThreads_) {
    threads_.emplace_back([this] { Work(); });
  }
  wake_.notify_one();
}

void ConnectionThreads::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads) {
    thread.join();
  }
}

void ConnectionThreads::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) {
      return;  // stopping with nothing left to serve
    }
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace ZEVRef
