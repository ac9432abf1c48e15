// ctest-label: component
// The program tarnwick-refserver: arguments, start, stop on SIGTERM, and a data folder that keeps
// the workspace across a restart.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "TestClient.h"
#include "support/TempHome.h"

// POSIX leaves the declaration of this variable to the program. It is handed to posix_spawn so
// that the child gets the test's own environment.
extern char** environ;

namespace {

using ZEVRefTest::ParseXml;

// One run of the program, its standard output read through a pipe.
class Program {
 public:
  // The arguments are taken by value because argv points into these strings; they must stay alive
  // and unchanged until posix_spawn has returned.
  explicit Program(std::vector<std::string> args) {
    args.insert(args.begin(), REFSERVER_PROGRAM);
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes its standard output into the pipe, and its copy of the reading end is
    // closed, since only the test reads.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its writing end, or a read would not see the end of the stream
    // after the child has exited and would block.
    close(fds[1]);
    // From here on the stream owns the descriptor, so the fclose in the destructor closes both.
    out_ = fdopen(fds[0], "r");
  }

  ~Program() {
    // A status below 0 means the child has not been collected yet, as when a failed ASSERT leaves
    // the test early. It is then killed and waited for, so that no server or zombie remains. The
    // check on the pid matters because kill with -1 would signal every process the user may
    // signal.
    if (pid_ > 0 && status_ < 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (out_ != nullptr) {
      fclose(out_);
    }
  }

  std::string Line() {
    char line[1024];
    // Blocks until a line or the end of the output arrives; an empty string means that the program
    // has closed its output.
    return fgets(line, sizeof line, out_) != nullptr ? std::string(line) : std::string();
  }

  // The address from "tarnwick-refserver listening on URL".
  std::string Url() {
    const std::string line = Line();
    const auto at = line.find("http");
    return at == std::string::npos ? std::string() : line.substr(at, line.find('\n') - at);
  }

  int Wait() {
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) {
      // A normal exit gives the exit code, and death by a signal gives 128 plus its number, as
      // shells do: SIGKILL is 9, so the result is 137. Storing it also tells the destructor that
      // the child has been collected.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
  }

  void Terminate() { kill(pid_, SIGTERM); }
  void Kill() { kill(pid_, SIGKILL); }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  FILE* out_ = nullptr;
};

std::string SignIn(httplib::Client& http) {
  http.set_basic_auth("ann@example.com", "pw");
  auto result = http.Get("/zqi/users/logintoken");
  // The password is used for the token request alone. Clearing it makes the requests that follow
  // depend on the token they carry.
  http.set_basic_auth("", "");
  return result ? ParseXml(result->body).get<std::string>("authenticationToken.token", "") : "";
}

TEST(RefServerProgramTest, DataFolderKeepsTheWorkspaceAcrossARestart) {
  ZEVTest::TempDir data;
  std::string folderId;
  {
    // Port 0 lets the system pick a free one, so tests can run side by side; the real port is
    // learned from the printed address.
    Program program({"--port", "0", "--data", data.Path(), "--user", "ann@example.com:pw"});
    const std::string url = program.Url();
    ASSERT_FALSE(url.empty());
    httplib::Client http(url);
    const std::string token = SignIn(http);
    ASSERT_FALSE(token.empty());
    auto created = http.Post("/zqi/folders/", {{"X-Auth-Token", token}}, "parentid=0&name=Survivor",
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(created);
    ASSERT_EQ(created->status, 200);
    folderId = ParseXml(created->body).get<std::string>("folder.<xmlattr>.id");
    program.Terminate();
    // Exit code 0 shows that the program handled SIGTERM and ended by itself; dying from the
    // signal would give 143.
    EXPECT_EQ(program.Wait(), 0);
  }
  // No --user is passed, so the account and its password have to come from the data folder.
  Program again({"--port", "0", "--data", data.Path()});
  const std::string url = again.Url();
  ASSERT_FALSE(url.empty());
  httplib::Client http(url);
  const std::string token = SignIn(http);
  ASSERT_FALSE(token.empty());
  auto listing = http.Get("/zqi/workspace", {{"X-Auth-Token", token}});
  ASSERT_TRUE(listing);
  EXPECT_EQ(ParseXml(listing->body).get<std::string>("workspace.folders.folder.<xmlattr>.id", ""),
            folderId);
  again.Terminate();
  EXPECT_EQ(again.Wait(), 0);
}

// Killed with SIGKILL while a client keeps changing the tree, the program loses no change it
// answered: after a restart every acknowledged creation and rename is there. The request in
// flight at the kill may or may not have been written before the server died; its answer never
// came, so either outcome is sound for it.
TEST(RefServerProgramTest, KilledMidRunLosesNoAcknowledgedChange) {
  ZEVTest::TempDir data;
  // Guards the two records and the flag below, which the writer thread changes while the main
  // thread waits on them.
  std::mutex mutex;
  std::condition_variable progress;
  std::map<std::string, std::string> acknowledged;  // folder id -> name it was last given
  std::pair<std::string, std::string> unanswered;   // the rename sent and not yet answered
  bool writerDone = false;
  {
    Program program({"--port", "0", "--data", data.Path(), "--user", "ann@example.com:pw"});
    const std::string url = program.Url();
    ASSERT_FALSE(url.empty());
    std::thread writer([&] {
      httplib::Client http(url);
      http.set_keep_alive(true);
      http.set_tcp_nodelay(true);
      const httplib::Headers headers = {{"X-Auth-Token", SignIn(http)}};
      std::string previous;
      // Each round creates one folder and then renames the one from the round before: round 0
      // creates f0, round 1 creates f1 and renames the first folder to renamed0. The loop ends at
      // the first request without a 200 answer, which the kill is meant to cause.
      for (int i = 0;; ++i) {
        auto created = http.Post("/zqi/folders/", headers, "parentid=0&name=f" + std::to_string(i),
                                 "application/x-www-form-urlencoded");
        if (!created || created->status != 200) {
          break;
        }
        const std::string id = ParseXml(created->body).get<std::string>("folder.<xmlattr>.id");
        {
          std::lock_guard<std::mutex> lock(mutex);
          // Entered only after the 200 has arrived, so the map holds nothing but what the server
          // has confirmed.
          acknowledged[id] = "f" + std::to_string(i);
        }
        if (!previous.empty()) {
          const std::string name = "renamed" + std::to_string(i - 1);
          {
            std::lock_guard<std::mutex> lock(mutex);
            // Noted before the request goes out, so that a kill during the rename leaves a record
            // of the name that may have reached the disk. It is cleared once the answer is in.
            unanswered = {previous, name};
          }
          auto renamed = http.Put("/zqi/folders/" + previous, headers, "name=" + name,
                                  "application/x-www-form-urlencoded");
          if (!renamed || renamed->status != 200) {
            break;
          }
          std::lock_guard<std::mutex> lock(mutex);
          acknowledged[previous] = name;
          unanswered = {};
        }
        previous = id;
        progress.notify_all();
      }
      std::lock_guard<std::mutex> lock(mutex);
      // Without this flag the main thread would wait forever if the writer stopped before 150
      // folders, for example after a failed sign-in. The count is then checked after the join.
      writerDone = true;
      progress.notify_all();
    });
    {
      std::unique_lock<std::mutex> lock(mutex);
      progress.wait(lock, [&] { return writerDone || acknowledged.size() >= 150; });
    }
    program.Kill();  // the writer is in the middle of its next request
    // The kill breaks the writer's connection, so its loop ends and the join returns. After that
    // the records can be read without the lock.
    writer.join();
    EXPECT_EQ(program.Wait(), 128 + SIGKILL);
  }
  ASSERT_GE(acknowledged.size(), 150u);

  Program again({"--port", "0", "--data", data.Path()});
  const std::string url = again.Url();
  ASSERT_FALSE(url.empty());
  httplib::Client http(url);
  auto listing = http.Get("/zqi/workspace", {{"X-Auth-Token", SignIn(http)}});
  ASSERT_TRUE(listing);
  std::map<std::string, std::string> kept;
  const auto tree = ParseXml(listing->body);
  for (const auto& folder : tree.get_child("workspace.folders")) {
    kept[folder.second.get<std::string>("<xmlattr>.id")] = folder.second.get<std::string>("name");
  }
  // The comparison goes from the confirmed changes to the stored ones. A folder whose creation was
  // written but not answered is merely extra in the listing and is not looked at.
  for (const auto& entry : acknowledged) {
    const auto it = kept.find(entry.first);
    ASSERT_NE(it, kept.end()) << "lost folder " << entry.second;
    // If the pending rename was written, the folder has the new name and is accepted here. If it
    // was not, the check below expects the last confirmed name.
    if (entry.first == unanswered.first && it->second == unanswered.second) {
      continue;  // the unanswered rename reached the disk before the kill
    }
    EXPECT_EQ(it->second, entry.second);
  }
  again.Terminate();
  EXPECT_EQ(again.Wait(), 0);
}

TEST(RefServerProgramTest, ArgumentsAreChecked) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  // Code 2 stands for arguments that are refused, including a certificate without its key. The
  // last case has well-formed arguments and fails only when the server starts, which gives 1.
  const std::vector<Case> cases = {
      {{"--help"}, 0},
      {{"--user", "no-colon"}, 2},
      {{"--signature-key", "XYZ"}, 2},
      {{"--cert", "only-cert.pem"}, 2},
      {{"--port", "70000"}, 2},
      {{"--update-archive", "/nonexistent.tar"}, 2},
      {{"--no-such-option"}, 2},
      {{"--port", "0", "--cert", "/nonexistent.pem", "--key", "/nonexistent.key"}, 1},
  };
  for (const Case& c : cases) {
    Program program(c.args);
    // Wait() returns only when the program ends by itself, so each case must be one in which it
    // does not stay up to serve.
    EXPECT_EQ(program.Wait(), c.exitCode) << c.args.front();
  }
}

}  // namespace
