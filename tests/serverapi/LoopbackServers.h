#pragma once

// Small HTTP listeners on 127.0.0.1 for the transport tests: a cpp-httplib
// server for well-formed exchanges and a raw socket for scripted misbehaviour
// (cut bodies, silence, slow streams).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <httplib.h>

#include "platform/http/CurlHandlePool.h"

namespace ZEVTest {

// Runs an httplib server (plain or TLS) on an ephemeral loopback port for its
// lifetime.
template <class Server = httplib::Server>
class LoopbackServer {
 public:
  template <class... Args>
  explicit LoopbackServer(Args&&... args) : server_(std::forward<Args>(args)...) {}
  ~LoopbackServer() { Stop(); }

  Server& Http() { return server_; }

  // Call after registering the handlers.
  void Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
      throw std::runtime_error("cannot bind a loopback port");
    }
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  void Stop() {
    if (thread_.joinable()) {
      // The server waits for kept-alive connections to close before it stops.
      ZEV::CurlHandlePool::Instance().CloseIdle();
      server_.stop();
      thread_.join();
    }
  }

  int Port() const { return port_; }
  std::wstring Url(const std::string& path, const char* scheme = "http",
                   const char* host = "127.0.0.1") const {
    const std::string url = std::string(scheme) + "://" + host + ":" + std::to_string(port_) + path;
    return std::wstring(url.begin(), url.end());
  }

 private:
  Server server_;
  int port_ = 0;
  std::thread thread_;
};

// Accepts one connection on a loopback port and hands its socket to a
// script, on a thread of its own. The socket is closed when the script
// returns; the destructor waits for the script.
class RawServer {
 public:
  using Script = std::function<void(int socket)>;

  explicit RawServer(Script script) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on a loopback port");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this, script] {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection >= 0) {
        script(connection);
        ::close(connection);
      }
    });
  }

  ~RawServer() {
    // Unblocks an accept that never got a connection.
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }

  std::wstring Url(const std::string& path) const {
    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
    return std::wstring(url.begin(), url.end());
  }

  // Reads up to the blank line that ends the request headers.
  static std::string ReadRequestHead(int socket) {
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(socket, &c, 1, 0) == 1) {
      head += c;
    }
    return head;
  }

  // Reads and drops whatever the client sends until it closes the
  // connection, or at most the given time.
  static void DrainUntilClosed(int socket, int seconds = 20) {
    timeval timeout{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[65536];
    while (std::chrono::steady_clock::now() < deadline) {
      const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        return;
      }
    }
  }

  static void Send(int socket, const std::string& bytes) {
    ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A port on which nothing listens: bound, then closed again.
inline int UnusedLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

// What an EchoServer saw of the last request.
struct Seen {
  std::string method;
  bool hasContentLength = false;
  std::string contentLength;
  std::string body;
  httplib::Headers headers;
};

// Answers GET, POST, PUT and DELETE on /echo with "ok" and a few response
// headers, and remembers what it received.
class EchoServer {
 public:
  EchoServer() {
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      seen_.method = req.method;
      seen_.hasContentLength = req.has_header("Content-Length");
      seen_.contentLength = req.get_header_value("Content-Length");
      seen_.body = req.body;
      seen_.headers = req.headers;
      res.set_header("X-Reply", "one");
      res.headers.emplace("X-Multi", "1");
      res.headers.emplace("X-Multi", "2");
      res.set_content("ok", "text/plain");
    };
    server_.Http().Get("/echo", record);
    server_.Http().Post("/echo", record);
    server_.Http().Put("/echo", record);
    server_.Http().Delete("/echo", record);
    server_.Start();
  }

  std::wstring Url() const { return server_.Url("/echo"); }
  Seen Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  LoopbackServer<> server_;
  std::mutex mutex_;
  Seen seen_;
};

}  // namespace ZEVTest
