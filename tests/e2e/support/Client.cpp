/*
 * Drives one installation. The file helpers change the workspace on disk and tell the shared
 * ledger which contents came, went or moved, while the pass methods run the client program as a
 * child process and read what it printed. A run goes through Start, which names new output files,
 * and Finish, which waits and parses the summary; a watch stays alive between the two, steered by
 * signals and followed by reading its output file again. One process handle serves all runs, so a
 * run must be finished or killed before the next Start.
 */
#include "Client.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/FileContents.h"
#include "support/WaitFor.h"

namespace ZEVE2E {

namespace fs = std::filesystem;

namespace {

// A pass that outlives this hangs; the limit only ends such a test.
constexpr std::chrono::minutes kPassLimit(5);

// Gives no value for a missing path or a folder, which the ledger takes as a write to a new file.
std::optional<std::string> Md5OfFile(const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) {
    return std::nullopt;
  }
  return Md5Hex(ZEVTest::ReadFile(path));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const PassResult& result) {
  return out << "exit " << result.exitCode << ", stdout: " << result.out
             << "stderr: " << result.err;
}

Client::Client(ScenarioServer& server) : server_(server), home_(dir_.Sub("home")) {
  fs::create_directories(home_);
}

Client::~Client() { process_.Kill(); }

// ---- The workspace -----------------------------------------------------------

void Client::Write(const std::string& path, const std::string& bytes) {
  // Read before the write: the ledger must learn which content the user saw and replaced, not the
  // new one.
  const std::optional<std::string> seen = Md5OfFile(Abs(path));
  fs::create_directories(fs::path(Abs(path)).parent_path());
  ZEVTest::WriteFile(Abs(path), bytes);
  server_.Ledger().Wrote(path, seen, Md5Hex(bytes));
}

void Client::Append(const std::string& path, const std::string& bytes) {
  const std::optional<std::string> seen = Md5OfFile(Abs(path));
  // The stream is a temporary, so it is closed and flushed at the end of this statement and the
  // hash below reads the complete file.
  std::ofstream(Abs(path), std::ios::binary | std::ios::app) << bytes;
  server_.Ledger().Wrote(path, seen, *Md5OfFile(Abs(path)));
}

void Client::Touch(const std::string& path) {
  // Counted from the file's own time, not from the clock, so the time changes even when the file
  // was written a moment ago.
  fs::last_write_time(Abs(path), fs::last_write_time(Abs(path)) + std::chrono::seconds(1));
}

void Client::MakeFolder(const std::string& path) { fs::create_directories(Abs(path)); }

void Client::Remove(const std::string& path) {
  const std::optional<std::string> seen = Md5OfFile(Abs(path));
  // A failed assertion returns from this helper only; the calling test goes on, with disk and
  // ledger unchanged.
  ASSERT_TRUE(seen) << "no file " << path;
  fs::remove(Abs(path));
  server_.Ledger().Removed(path, *seen);
}

void Client::RemoveTree(const std::string& path) {
  // The tree has to be read before the deletion, since it supplies the MD5 of each file that is
  // about to go.
  for (const auto& [item, entry] : Tree()) {
    if (!entry.folder && IsAtOrBelow(item, path)) {
      server_.Ledger().Removed(item, entry.md5);
    }
  }
  fs::remove_all(Abs(path));
}

void Client::Rename(const std::string& from, const std::string& to) {
  // A rename fails when the folder it moves into does not exist.
  fs::create_directories(fs::path(Abs(to)).parent_path());
  fs::rename(Abs(from), Abs(to));
  server_.Ledger().Renamed(from, to);
}

std::string Client::Read(const std::string& path) const { return ZEVTest::ReadFile(Abs(path)); }

bool Client::Exists(const std::string& path) const {
  std::error_code error;
  // Looks at the link itself, so a symbolic link with a missing target still counts as existing.
  return fs::symlink_status(Abs(path), error).type() != fs::file_type::not_found;
}

std::vector<std::string> Client::FilesIn(const std::string& folder) const {
  std::vector<std::string> files;
  for (const auto& [path, entry] : Tree()) {
    // The added slash keeps P2/x out of folder P. From index 2 on, P/a.txt has no further slash
    // and is taken, while P/s/b.txt has one and is left out.
    if (!entry.folder && path.rfind(folder + "/", 0) == 0 &&
        path.find('/', folder.size() + 1) == std::string::npos) {
      files.push_back(path);
    }
  }
  return files;
}

// ---- Passes --------------------------------------------------------------------

std::vector<std::string> Client::Command(const std::vector<std::string>& action) const {
  std::vector<std::string> argv = {
      ZEV_SYNCCLIENT_PROGRAM,
      "--home",
      home_,
      "--server",
      server_.BaseUrl(),
      "--user",
      std::string(ScenarioServer::kUser) + ":" + ScenarioServer::kPassword};
  argv.insert(argv.end(), action.begin(), action.end());
  return argv;
}

void Client::Start(const std::vector<std::string>& action) {
  // A number per run keeps the output of earlier runs, which opening the same file again would
  // truncate.
  ++runs_;
  outFile_ = dir_.Sub("run-" + std::to_string(runs_) + ".out");
  errFile_ = dir_.Sub("run-" + std::to_string(runs_) + ".err");
  process_.Start(Command(action), outFile_, errFile_);
}

PassResult Client::Finish() {
  PassResult result;
  result.exitCode = process_.Wait(kPassLimit);
  result.out = ZEVTest::ReadFile(outFile_);
  result.err = ZEVTest::ReadFile(errFile_);
  // Only a timeout gives -1. After Kill the wait returns at once with 137, so a deliberately
  // killed pass does not fail here.
  EXPECT_NE(result.exitCode, -1) << "the client did not end within the safety limit";
  const std::size_t at = result.out.find("uploads=");
  // All four counters must be read for `parsed` to be set. A run that exits with 0 but prints no
  // full summary therefore does not count as succeeded.
  if (at != std::string::npos) {
    result.parsed =
        std::sscanf(result.out.c_str() + at, "uploads=%d downloads=%d conflicts=%d errors=%d",
                    &result.uploads, &result.downloads, &result.conflicts, &result.errors) == 4;
  }
  return result;
}

PassResult Client::TrySync() {
  StartSync();
  return FinishSync();
}

PassResult Client::Sync() {
  const PassResult result = TrySync();
  if (!result.Succeeded()) {
    // The log's last error lines say which operation failed and why.
    std::istringstream log(Log());
    std::deque<std::string> last;
    for (std::string line; std::getline(log, line);) {
      if (line.find("[Error:") != std::string::npos) {
        last.push_back(line.substr(0, 600));
        // Keeps the newest twelve lines, each cut to 600 characters, so that a long log does not
        // flood the report.
        if (last.size() > 12) {
          last.pop_front();
        }
      }
    }
    std::string errors;
    for (const std::string& line : last) {
      errors += line + "\n";
    }
    ADD_FAILURE() << "pass of " << home_ << ": " << result << "\nerrors in its log:\n" << errors;
  }
  return result;
}

PassResult Client::TrySyncWithFault(const std::string& test, int code, std::uint64_t numBytes) {
  // The argument has the form test:code or test:code:numBytes. A point named x with code 28 and
  // 4096 bytes gives x:28:4096, and zero bytes leaves the third part out.
  std::string fault = test + ":" + std::to_string(code);
  if (numBytes != 0) {
    fault += ":" + std::to_string(numBytes);
  }
  Start({"--fault", fault, "sync"});
  return FinishSync();
}

PassResult Client::TrySyncWithZeroByteDownloads() {
  Start({"--zero-byte-downloads", "sync"});
  return FinishSync();
}

void Client::StartSync() { Start({"sync"}); }

void Client::StartWatch(int seconds) {
  Start({"watch", "--seconds", std::to_string(seconds)});
  // A signal sent before the watch took its signals over would end it.
  EXPECT_TRUE(ZEVTest::WaitFor(
      [&] {
        // The second condition ends the wait when the program has already exited, instead of
        // sitting out the whole limit.
        return ZEVTest::ReadFile(outFile_).rfind("watch started\n", 0) == 0 || !process_.Running();
      },
      kPassLimit))
      << "the watch did not start";
}

// Take this count before RequestPass and hand it to WatchPassAfter, which then skips the passes
// already started.
int Client::WatchPassesStarted() const {
  std::istringstream out(ZEVTest::ReadFile(outFile_));
  int started = 0;
  for (std::string line; std::getline(out, line);) {
    started += line == "pass started" ? 1 : 0;
  }
  return started;
}

void Client::RequestPass() { SignalRunning(SIGUSR1); }

// Running reaps an ended child and resets the pid first, and an unreaped child keeps its pid, so
// the signal cannot reach another process that was given the same number.
void Client::SignalRunning(int signal) {
  // A pid of -1 or 0 would signal every process of the user or the whole group.
  if (process_.Running() && process_.Pid() > 0) {
    ::kill(process_.Pid(), signal);
  }
}

std::optional<PassResult> Client::WatchPassAfter(int started) const {
  static const std::string kEnded = "pass ended: ";
  std::istringstream out(ZEVTest::ReadFile(outFile_));
  int seen = 0;
  for (std::string line; std::getline(out, line);) {
    if (line == "pass started") {
      ++seen;
    } else if (seen > started && line.rfind(kEnded, 0) == 0) {
      // Passes run one after another: the first end after that start is that pass's.
      PassResult result;
      // The watch is still running and has no exit code yet, so success rests on `parsed` alone.
      // The counters stay at zero here and say nothing about transfers.
      result.exitCode = 0;
      result.parsed = line == kEnded + "complete";
      result.err = result.parsed ? std::string() : line.substr(kEnded.size());
      return result;
    }
  }
  return std::nullopt;
}

PassResult Client::StopWatch() {
  // Sends nothing when the watch has already ended; Finish then just collects that run.
  SignalRunning(SIGTERM);
  return Finish();
}

PassResult Client::FinishSync() { return Finish(); }

void Client::Kill() { process_.Kill(); }

std::string Client::Log() const {
  std::ostringstream all;
  std::error_code error;
  const fs::path folder = fs::path(home_) / ".local/state/Tarnwick/log";
  // A missing folder sets `error`, which leaves the log empty. Directory order is unspecified, so
  // lines from different files need not follow in time.
  for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    std::ifstream in(it->path());
    all << in.rdbuf();
  }
  return all.str();
}

int Client::CompletedPasses() const {
  const std::string log = Log();
  const std::string mark = "=== Sync complete";
  int count = 0;
  for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    ++count;
  }
  return count;
}

void Client::Deselect(const std::string& folder) {
  Start({"deselect", folder});
  const PassResult result = Finish();
  EXPECT_EQ(result.exitCode, 0) << "deselect " << folder << ": " << result;
  // Mirrors the choice for the convergence check, which expects nothing of this folder on the
  // client's disk.
  deselected_.insert(folder);
}

void Client::Select(const std::string& folder) {
  Start({"select", folder});
  const PassResult result = Finish();
  EXPECT_EQ(result.exitCode, 0) << "select " << folder << ": " << result;
  // Selecting P/a/b drops P, P/a and P/a/b/c from the set and leaves P/x in it.
  for (auto it = deselected_.begin(); it != deselected_.end();) {
    it = IsAtOrBelow(folder, *it) || IsAtOrBelow(*it, folder) ? deselected_.erase(it)
                                                              : std::next(it);
  }
}

}  // namespace ZEVE2E
