#pragma once

#include <chrono>
#include <string>

namespace ZEVRefTest {

// A plain TCP connection to the server, for requests no HTTP library would send: bodies that
// never arrive, headers sent a byte at a time. Not thread-safe.
class RawConnection {
 public:
  explicit RawConnection(int port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool Connected() const { return fd_ >= 0; }
  // False once the server closed the connection (or on any error).
  bool Send(const std::string& bytes);
  // Reads until the server closes the connection or `limit` passes; returns what arrived.
  std::string ReadUntilClosed(std::chrono::seconds limit);
  // Reads until `text` arrived, the connection closed or `limit` passed.
  std::string ReadUntil(const std::string& text, std::chrono::seconds limit);
  // True when the server closed the connection before `limit` passed.
  bool WaitClosed(std::chrono::seconds limit);

 private:
  int fd_ = -1;
  bool closed_ = false;
};

}  // namespace ZEVRefTest
