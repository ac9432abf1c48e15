#pragma once

// Stands in for the running agent on its socket: answers every line "ok" and, when asked to
// quit and told to obey, stops listening as the agent does when it ends. (The agent itself
// needs a display, a session and a server; its socket service has tests of its own.)

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ZEVTest {

class FakeAgent {
 public:
  FakeAgent(const std::string& socketPath, bool quitsWhenAsked)
      : mPath(socketPath), mQuits(quitsWhenAsked) {
    std::filesystem::create_directories(std::filesystem::path(socketPath).parent_path());
    mListen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(mListen, 8) != 0 || ::pipe(mStop) != 0) {
      throw std::runtime_error("fake agent cannot listen on " + socketPath);
    }
    mThread = std::thread([this] { Serve(); });
  }

  ~FakeAgent() {
    const char stop = 's';
    (void)!::write(mStop[1], &stop, 1);
    mThread.join();
    Close();
    ::close(mStop[0]);
    ::close(mStop[1]);
  }

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines;
  }

 private:
  void Close() {
    if (mListen >= 0) {
      ::close(mListen);
      ::unlink(mPath.c_str());
      mListen = -1;
    }
  }

  // Waits for the descriptor to be readable; false when the test ends first.
  bool Await(int fd) const {
    pollfd waits[2] = {{fd, POLLIN, 0}, {mStop[0], POLLIN, 0}};
    return ::poll(waits, 2, -1) > 0 && (waits[1].revents & POLLIN) == 0;
  }

  void Serve() {
    while (Await(mListen)) {
      const int client = ::accept(mListen, nullptr, nullptr);
      if (client < 0) {
        continue;
      }
      std::string line;
      char c = 0;
      while (Await(client) && ::read(client, &c, 1) == 1 && c != '\n') {
        line.push_back(c);
      }
      {
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back(line);
      }
      (void)!::write(client, "ok\n", 3);
      ::close(client);
      if (line == "quit" && mQuits) {
        Close();
        return;
      }
    }
  }

  const std::string mPath;
  const bool mQuits;
  int mListen = -1;
  int mStop[2] = {-1, -1};
  std::thread mThread;
  mutable std::mutex mMutex;
  std::vector<std::string> mLines;
};

}  // namespace ZEVTest
