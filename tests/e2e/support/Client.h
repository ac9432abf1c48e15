#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScenarioServer.h"
#include "WorkspaceTree.h"
#include "support/TempHome.h"

namespace ZEVE2E {

// What one run of the client program reported.
struct PassResult {
  int exitCode = -1;
  std::string out;
  std::string err;
  bool parsed = false;  // the summary line was there
  int uploads = 0;
  int downloads = 0;
  int conflicts = 0;
  int errors = 0;

  bool Succeeded() const { return exitCode == 0 && parsed; }
  bool TransferredNothing() const {
    return parsed && uploads == 0 && downloads == 0 && conflicts == 0 && errors == 0;
  }
};
std::ostream& operator<<(std::ostream& out, const PassResult& result);

// One installation of the agent: a temporary home folder of its own and the client program run
// in it, one process per pass, against the scenario's server with the scenario's account. The
// file helpers change the workspace as its user would and record each content in the
// scenario's ledger. Paths are relative to the workspace ("P/x.txt").
// Not thread-safe: the test's thread only.
class Client {
 public:
  explicit Client(ScenarioServer& server);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  std::string Home() const { return home_; }
  std::string Root() const { return home_ + "/Tarnwick"; }
  std::string Abs(const std::string& path) const { return Root() + "/" + path; }

  // ---- The workspace, as its user changes it -------------------------------
  void Write(const std::string& path, const std::string& bytes);  // makes missing folders
  void Append(const std::string& path, const std::string& bytes);
  // A new modification time (a second later), the same bytes.
  void Touch(const std::string& path);
  void MakeFolder(const std::string& path);
  void Remove(const std::string& path);  // a file
  void RemoveTree(const std::string& path);
  void Rename(const std::string& from, const std::string& to);  // also a move
  std::string Read(const std::string& path) const;
  bool Exists(const std::string& path) const;
  WorkspaceTree Tree() const { return ReadDiskTree(Root()); }
  // The paths of the files directly in `folder`.
  std::vector<std::string> FilesIn(const std::string& folder) const;

  // ---- Passes -------------------------------------------------------------
  // One full pass; a pass that does not succeed fails the test.
  PassResult Sync();
  // One full pass whose outcome the test judges.
  PassResult TrySync();
  // One full pass in which every call of the fault-injection test point `test` throws the
  // exception of `code` (the codes of ThrowForInjectedCode); later passes run without it.
  // With `numBytes`, the transfer fault points break a transfer every that many bytes.
  PassResult TrySyncWithFault(const std::string& test, int code, std::uint64_t numBytes = 0);
  // One full pass whose downloads leave every body unread, as a server answering with no bytes
  // would; later passes download normally.
  PassResult TrySyncWithZeroByteDownloads();
  // Starts a pass and returns at once; FinishSync waits for it, Kill ends it with SIGKILL.
  void StartSync();
  PassResult FinishSync();
  void Kill();
  bool Running() { return process_.Running(); }
  // Runs the controller with the file watcher, as the agent does, for `seconds` (Kill ends it
  // sooner); the passes it starts show in the log.
  void StartWatch(int seconds);
  // ---- The watch started last, while it runs ------------------------------
  // The passes it has started.
  int WatchPassesStarted() const;
  // Asks it for a pass, as the agent's "synchronise now" does; the pass follows a running one.
  void RequestPass();
  // How the first pass it started after its first `started` ones ended (succeeded, or failed
  // with the reason in `err`); none while that pass has not started or not ended.
  std::optional<PassResult> WatchPassAfter(int started) const;
  // Ends it as its user quitting would (a running pass is cancelled) and answers its run.
  PassResult StopWatch();

  // ---- What the runs wrote ------------------------------------------------
  // Every log file of this installation, one after another.
  std::string Log() const;
  // The passes of this installation's runs that ended complete, from its log.
  int CompletedPasses() const;
  pid_t Pid() const { return process_.Pid(); }

  // Selective sync of a top-level or nested folder; takes effect at the next pass. Choosing a
  // folder chooses what is below it and, as the folder tree does, its parents; any other
  // subfolder of a deselected parent stays off the disk untracked here: choose that parent first.
  void Deselect(const std::string& folder);
  void Select(const std::string& folder);
  const std::set<std::string>& Deselected() const { return deselected_; }

  // A file that stays on this client only (the agent's rules keep it from the server); the
  // convergence check then wants it here and nowhere else.
  void ExpectLocalOnly(const std::string& path) { localOnly_.insert(path); }
  const std::set<std::string>& LocalOnly() const { return localOnly_; }

 private:
  std::vector<std::string> Command(const std::vector<std::string>& action) const;
  void Start(const std::vector<std::string>& action);
  PassResult Finish();
  void SignalRunning(int signal);

  ScenarioServer& server_;
  ZEVTest::TempDir dir_;
  std::string home_;
  ChildProcess process_;
  int runs_ = 0;
  std::string outFile_;
  std::string errFile_;
  std::set<std::string> deselected_;
  std::set<std::string> localOnly_;
};

}  // namespace ZEVE2E
