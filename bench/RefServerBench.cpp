// Throughput of a tarnwick-refserver program: small requests per second on one kept-alive
// connection, and 10,000 folder creations with a data folder (the time of the first and the last
// thousand shows whether a create costs more as the tree grows).
//
//   refserver_bench PATH-TO-tarnwick-refserver [CREATES]
//
// The program is started twice (in memory, then with a fresh data folder) and stopped after each
// run, so the same bench measures any build of it.

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A running tarnwick-refserver with one account; stopped by the destructor.
class Program {
 public:
  Program(const std::string& path, const std::string& dataDir) {
    int out[2];
    if (::pipe(out) != 0) {
      std::exit(1);
    }
    std::vector<std::string> args = {path, "--port", "0", "--user", "ann@example.com:pw"};
    if (!dataDir.empty()) {
      args.insert(args.end(), {"--data", dataDir});
    }
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(&arg[0]);
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      std::cerr << "cannot start " << path << "\n";
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
      line += c;
    }
    ::close(out[0]);
    url_ = line.substr(line.rfind(' ') + 1);
  }
  ~Program() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  const std::string& Url() const { return url_; }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

std::string SignIn(httplib::Client& client) {
  client.set_basic_auth("ann@example.com", "pw");
  auto result = client.Get("/zqi/users/logintoken");
  client.set_basic_auth("", "");
  if (!result || result->status != 200) {
    std::cerr << "cannot sign in\n";
    std::exit(1);
  }
  const std::string& body = result->body;
  const auto start = body.find("<token>") + 7;
  return body.substr(start, body.find("</token>") - start);
}

void RequestsPerSecond(const std::string& path) {
  Program program(path, std::string());
  httplib::Client client(program.Url());
  client.set_keep_alive(true);
  const std::string token = SignIn(client);
  const httplib::Headers headers = {{"X-Auth-Token", token}};
  std::vector<double> rates;
  for (int run = 0; run < 5; ++run) {
    const int count = 2000;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
      auto result = client.Get("/zqi/workspace/settings", headers);
      if (!result || result->status != 200) {
        std::cerr << "request failed\n";
        std::exit(1);
      }
    }
    rates.push_back(count / Seconds(Clock::now() - start));
  }
  std::sort(rates.begin(), rates.end());
  std::printf("small requests on one kept-alive connection: min %.0f  median %.0f  max %.0f /s\n",
              rates.front(), rates[rates.size() / 2], rates.back());
}

void Creates(const std::string& path, int count) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("refserver-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  {
    Program program(path, dir.string());
    httplib::Client client(program.Url());
    client.set_keep_alive(true);
    const httplib::Headers headers = {{"X-Auth-Token", SignIn(client)}};
    std::vector<double> perCreate;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
      const auto before = Clock::now();
      auto result =
          client.Post("/zqi/folders/", headers, "parentid=0&name=folder" + std::to_string(i),
                      "application/x-www-form-urlencoded");
      if (!result || result->status != 200) {
        std::cerr << "create " << i << " failed\n";
        std::exit(1);
      }
      perCreate.push_back(Seconds(Clock::now() - before) * 1000);
    }
    const double total = Seconds(Clock::now() - start);
    const int slice = std::min(1000, count);
    auto mean = [&](int from) {
      double sum = 0;
      for (int i = from; i < from + slice; ++i) {
        sum += perCreate[i];
      }
      return sum / slice;
    };
    std::printf(
        "%d folder creations with a data folder: %.1f s; mean per create: first %d %.2f ms, "
        "last %d %.2f ms\n",
        count, total, slice, mean(0), slice, mean(count - slice));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: refserver_bench PATH-TO-tarnwick-refserver [CREATES]\n";
    return 2;
  }
  const int creates = argc > 2 ? std::atoi(argv[2]) : 10000;
  RequestsPerSecond(argv[1]);
  Creates(argv[1], creates);
  return 0;
}
