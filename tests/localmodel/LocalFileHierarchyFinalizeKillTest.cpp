// ctest-label: component
// Crash safety of the download commit: a helper process finalises downloads
// over a few files in a loop and is killed with SIGKILL at random moments;
// after every kill each file holds one generation completely, never a
// truncated or mixed file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "localmodel/FinalizeFixture.h"
#include "localmodel/FinalizeKillContent.h"

extern char** environ;

namespace {

namespace killfiles = ZEVTest::FinalizeKill;

constexpr int kKills = 20;

class FinalizeKillTest : public ZEVTest::FinalizeFixture {
 protected:
  // Starts the helper and waits until it reports that it is set up. `rounds`
  // 0 runs it until it is killed.
  pid_t StartHelper(int rounds) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe";
      return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errors_.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    const std::string roundText = std::to_string(rounds);
    std::vector<char*> argv = {
        const_cast<char*>(ZEV_FINALIZE_KILL_HELPER), const_cast<char*>(root_.c_str()),
        const_cast<char*>(lwvPath_.c_str()), const_cast<char*>(idPath_.c_str())};
    if (rounds > 0) {
      argv.push_back(const_cast<char*>(roundText.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, ZEV_FINALIZE_KILL_HELPER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      ADD_FAILURE() << "could not start " << ZEV_FINALIZE_KILL_HELPER;
      return -1;
    }
    struct pollfd ready = {out[0], POLLIN, 0};
    char byte = 0;
    const bool started = ::poll(&ready, 1, 60000) == 1 && ::read(out[0], &byte, 1) == 1;
    ::close(out[0]);
    EXPECT_TRUE(started) << HelperErrors();
    return pid;
  }

  std::string HelperErrors() const {
    std::ifstream in(errors_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The generation each file holds in full (-1 for none).
  std::vector<long> Generations() const {
    std::vector<long> generations;
    for (int file = 0; file < killfiles::kFileCount; ++file) {
      generations.push_back(killfiles::GenerationOf(file, ReadFile(killfiles::FileName(file))));
    }
    return generations;
  }

  const std::string errors_ = Outside("helper-errors.txt");
};

TEST_F(FinalizeKillTest, EveryKillLeavesOldOrNewContentComplete) {
  for (int file = 0; file < killfiles::kFileCount; ++file) {
    WriteFile(killfiles::FileName(file), killfiles::Content(file, 0));
  }
  Reconcile();

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delayMs(0, 150);
  std::vector<long> last = Generations();
  for (int kill = 0; kill < kKills; ++kill) {
    const pid_t pid = StartHelper(0);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the helper ended on its own: " << HelperErrors();

    const std::vector<long> now = Generations();
    for (int file = 0; file < killfiles::kFileCount; ++file) {
      ASSERT_GE(now[file], last[file]) << killfiles::FileName(file) << " after kill " << kill;
    }
    last = now;
  }

  // Whatever the kills left, the next run carries on: each file moves one
  // generation further.
  const pid_t pid = StartHelper(1);
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << HelperErrors();
  const std::vector<long> after = Generations();
  for (int file = 0; file < killfiles::kFileCount; ++file) {
    EXPECT_EQ(last[file] + 1, after[file]) << killfiles::FileName(file);
  }
}

}  // namespace
