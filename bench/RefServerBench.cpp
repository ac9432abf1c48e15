// Throughput of a tarnwick-refserver program: small requests per second on one kept-alive
// connection, 10,000 folder creations and 10,000 small file uploads (slot, bytes, finalisation)
// with a data folder (the time of the first and the last thousand shows whether a change costs
// more as the tree grows).
//
//   refserver_bench PATH-TO-tarnwick-refserver [CREATES [FILES]]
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
  client.set_tcp_nodelay(true);  // as the agent's libcurl does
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

// Mean milliseconds per step of the first and the last thousand steps.
void PrintGrowth(const char* what, int count, double total, const std::vector<double>& perStep) {
  const int slice = std::min(1000, count);
  auto mean = [&](int from) {
    double sum = 0;
    for (int i = from; i < from + slice; ++i) {
      sum += perStep[i];
    }
    return sum / slice;
  };
  std::printf(
      "%d %s with a data folder: %.1f s; mean per step: first %d %.2f ms, last %d %.2f ms\n", count,
      what, total, slice, mean(0), slice, mean(count - slice));
}

// Runs `step(i)` `count` times against a fresh data folder and prints how the cost grows.
template <class Step>
void WithDataFolder(const std::string& path, const char* what, int count, Step step) {
  if (count <= 0) {
    return;
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("refserver-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  {
    Program program(path, dir.string());
    httplib::Client client(program.Url());
    client.set_keep_alive(true);
    // Without it a body sent apart from its headers waits for the server's delayed ACK.
    client.set_tcp_nodelay(true);
    const httplib::Headers headers = {{"X-Auth-Token", SignIn(client)}};
    std::vector<double> perStep;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
      const auto before = Clock::now();
      step(client, headers, i);
      perStep.push_back(Seconds(Clock::now() - before) * 1000);
    }
    PrintGrowth(what, count, Seconds(Clock::now() - start), perStep);
  }
  std::filesystem::remove_all(dir);
}

std::string Post(httplib::Client& client, const httplib::Headers& headers, const std::string& path,
                 const std::string& body, const char* contentType, const char* what) {
  auto result = client.Post(path, headers, body, contentType);
  if (!result || result->status != 200) {
    std::cerr << what << " failed: " << (result ? result->body : std::string("no answer")) << "\n";
    std::exit(1);
  }
  return result->body;
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const auto start = text.find(open);
  if (start == std::string::npos) {
    return std::string();
  }
  const auto from = start + open.size();
  return text.substr(from, text.find(close, from) - from);
}

constexpr const char* kForm = "application/x-www-form-urlencoded";

void Creates(const std::string& path, int count) {
  WithDataFolder(path, "folder creations", count,
                 [](httplib::Client& client, const httplib::Headers& headers, int i) {
                   Post(client, headers, "/zqi/folders/",
                        "parentid=0&name=folder" + std::to_string(i), kForm, "create");
                 });
}

// One small file each: the upload slot, its one byte on the transfer host, the finalisation.
void Uploads(const std::string& path, int count) {
  const std::string boundary = "bench-boundary-5A3B9C01";
  const std::string md5 = "9dd4e461268c8034f5c8564e155c67a6";  // of "x"
  WithDataFolder(
      path, "small file uploads", count,
      [&](httplib::Client& client, const httplib::Headers& headers, int i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        const std::string slot =
            Post(client, headers, "/zqi/files/data",
                 "name=" + name + "&protocolVersion=1&size=1&folderId=0", kForm, "upload slot");
        const std::string batch = Between(slot, "<batch-id>", "</batch-id>");
        const std::string url = Between(slot, "<upload-url>", "</upload-url>");
        const std::string body =
            "--" + boundary + "\r\nContent-Disposition: form-data; name=\"bid\"\r\n\r\n" + batch +
            "\r\n--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"fname\"; filename=\"" + name +
            "\"\r\nContent-Type: application/octet-stream\r\n\r\nx\r\n--" + boundary + "--\r\n";
        const std::string contentType = "multipart/form-data; boundary=" + boundary;
        Post(client, headers, url.substr(url.find("/xmlupload")) + "?offset=0", body,
             contentType.c_str(), "upload");
        Post(client, headers, "/zqi/files/",
             "parentid=0&name=" + name + "&size=1&md5=" + md5 + "&externalId=" + batch, kForm,
             "finalisation");
      });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: refserver_bench PATH-TO-tarnwick-refserver [CREATES [FILES]]\n";
    return 2;
  }
  const int creates = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int files = argc > 3 ? std::atoi(argv[3]) : creates;
  RequestsPerSecond(argv[1]);
  Creates(argv[1], creates);
  Uploads(argv[1], files);
  return 0;
}
