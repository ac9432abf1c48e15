#include "HistoryRunner.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "Client.h"
#include "Convergence.h"
#include "ScenarioServer.h"
#include "TreePaths.h"
#include "WorkspaceTree.h"
#include "support/FileContents.h"
#include "support/WaitFor.h"

namespace ZEVE2E {

namespace fs = std::filesystem;

namespace {

// How long the server holds the request at which a pass is killed or its token made to expire.
// The kill follows as soon as the request is seen held (a condition); this only keeps it held.
constexpr std::int64_t kHoldMs = 3000;
const std::chrono::minutes kWaitLimit(2);
// A watch runs for the whole history; this only ends one the test forgot.
constexpr int kWatchSeconds = 6 * 3600;
// Passes of A's watch, when it runs, that the settle asks for until A matches the server.
constexpr int kWatchSettlePasses = 4;

// Runs `action` with test failures caught rather than reported; answers the failures' texts.
template <typename Action>
std::vector<std::string> Caught(Action action) {
  testing::TestPartResultArray results;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    action();
  }
  std::vector<std::string> texts;
  for (int i = 0; i < results.size(); ++i) {
    if (results.GetTestPartResult(i).failed()) {
      texts.push_back(results.GetTestPartResult(i).message());
    }
  }
  return texts;
}

// Writes `bytes` to the file at `path` (made when missing) and answers in `seen` the content the
// write replaced (none for a new file). While a pass runs, the agent may rename a downloaded
// version over the path at any moment: a look at the path followed by a separate open could read
// one file and overwrite the next, whose content the user never saw, so the content is read
// through the very descriptor that is then truncated and written. When the path no longer names
// that file afterwards, the write went into a file the agent had replaced, and it is made again
// on the one there now, as the user saving again would. False when the file went away.
bool WriteInPlace(const std::string& path, const std::string& bytes,
                  std::optional<std::string>& seen) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    bool existed = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
      existed = false;
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
      if (errno == EEXIST) {
        continue;
      }
      return false;
    }
    std::string old;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
      old.append(buffer, static_cast<std::size_t>(n));
    }
    bool written = ::ftruncate(fd, 0) == 0;
    for (std::size_t done = 0; written && done < bytes.size();) {
      const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(done));
      written = n > 0;
      done += written ? static_cast<std::size_t>(n) : 0;
    }
    struct stat mine {};
    struct stat there {};
    const bool same = ::fstat(fd, &mine) == 0 && ::stat(path.c_str(), &there) == 0 &&
                      mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
    const bool gone = ::stat(path.c_str(), &there) != 0;
    ::close(fd);
    if (!written || gone) {
      return false;
    }
    if (same) {
      seen = existed ? std::optional<std::string>(Md5Hex(old)) : std::nullopt;
      return true;
    }
  }
  return false;
}

// Every entry below `root` (hidden ones included) with its size and modification time, so that
// any change there shows.
std::map<std::string, std::string> Stamp(const std::string& root,
                                         const std::set<std::string>& skip) {
  std::map<std::string, std::string> stamp;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string path = it->path().string();
    bool skipped = false;
    for (const std::string& prefix : skip) {
      skipped = skipped || path.rfind(prefix, 0) == 0;
    }
    if (skipped) {
      if (it->is_directory(error)) {
        it.disable_recursion_pending();
      }
      continue;
    }
    std::ostringstream line;
    line << (it->is_directory(error) ? "D " : "F ")
         << (it->is_directory(error) ? 0 : it->file_size(error)) << ' '
         << it->last_write_time(error).time_since_epoch().count();
    stamp[path] = line.str();
  }
  return stamp;
}

// The contents a history wrote and which of them must still be somewhere. A write supersedes the
// content its writer saw at that path; a delete lets go of the contents the deleting side saw.
// A content written elsewhere meanwhile stays wanted: the agent never lets a delete win against a
// modification, and keeps both versions of a file changed on two sides (one as a conflict copy).
// Contents are unique by MD5 (the generator makes them so) except the empty one, which is never
// asked for.
class Contents {
 public:
  // `origin` says where it came from, for the report of a loss.
  void Wrote(const std::optional<std::string>& seen, const std::string& md5,
             const std::string& origin) {
    if (seen) {
      wanted_.erase(*seen);
    }
    if (md5 != kEmptyMd5) {
      wanted_[md5] = origin;
    }
  }
  void Dropped(const std::string& md5) { wanted_.erase(md5); }
  // MD5 -> where it came from.
  const std::map<std::string, std::string>& Wanted() const { return wanted_; }

  static const std::string kEmptyMd5;

 private:
  std::map<std::string, std::string> wanted_;
};
const std::string Contents::kEmptyMd5 = Md5Hex(std::string());

class Run {
 public:
  Run(const History& history, bool watchA)
      : history_(history), watchA_(watchA), a_(server_), b_(server_) {}

  RunOutcome Go() {
    const auto outside = OutsideStamp();
    if (watchA_) {
      StartWatchOfA();
    }
    for (const Step& step : history_.steps) {
      const auto failures = Caught([&] { Do(step); });
      ++stepIndex_;
      for (const std::string& failure : failures) {
        Break("helper", "during step " + Text(step) + ": " + failure);
      }
    }
    const auto failures = Caught([&] { Settle(); });
    for (const std::string& failure : failures) {
      Break("helper", "while settling: " + failure);
    }
    if (OutsideStamp() != outside) {
      Break("containment", "something outside the clients' homes changed");
    }
    if (const char* keep = std::getenv("ZEV_E2E_KEEP"); keep && !outcome_.breaks.empty()) {
      // The installations (logs and databases) of a failing run, for a look afterwards, in a
      // folder of the seed's own: a soak keeps every failing history.
      std::error_code error;
      const std::string folder = std::string(keep) + "/seed-" + std::to_string(history_.seed);
      fs::create_directories(folder, error);
      fs::copy(a_.Home(), folder + "/A", fs::copy_options::recursive, error);
      fs::copy(b_.Home(), folder + "/B", fs::copy_options::recursive, error);
    }
    outcome_.tally.histories = 1;
    outcome_.tally.invariantBreaks = outcome_.breaks.size();
    return outcome_;
  }

 private:
  static std::string Text(const Step& step) {
    std::ostringstream out;
    out << step;
    return out.str();
  }

  void Break(const std::string& invariant, const std::string& what) {
    outcome_.breaks.push_back(invariant + ": " + what);
  }

  Client& ClientOf(Actor actor) { return actor == Actor::kA ? a_ : b_; }

  std::map<std::string, std::string> OutsideStamp() {
    std::map<std::string, std::string> stamp;
    if (const char* home = std::getenv("HOME")) {
      stamp = Stamp(home, {});
    }
    for (Client* client : {&a_, &b_}) {
      const std::string dir = fs::path(client->Home()).parent_path().string();
      const auto more = Stamp(dir, {client->Home(), dir + "/run-"});
      stamp.insert(more.begin(), more.end());
    }
    return stamp;
  }

  void Do(const Step& step) {
    ++outcome_.tally.steps;
    bool done = false;
    if (step.kind == StepKind::kPass) {
      PassStep(step);
      done = true;
    } else if (step.actor == Actor::kServer) {
      done = OnServer(step);
    } else {
      done = OnDisk(ClientOf(step.actor), step);
    }
    if (!done) {
      ++outcome_.tally.stepsPassedOver;
    }
    if (const char* trace = std::getenv("ZEV_E2E_TRACE")) {
      std::cout << (done ? "done: " : "passed over: ") << step << std::endl;
      if (std::string(trace) == "trees") {
        // Every side's tree after the step, to follow where a content went.
        std::cout << "server:\n"
                  << Describe(server_.Tree()) << "A:\n"
                  << Describe(a_.Tree()) << "B:\n"
                  << Describe(b_.Tree()) << std::flush;
      }
    }
  }

  // ---- Steps on a client's disk, as its user makes them -------------------------------------

  static bool IsFile(const std::string& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
  }
  static bool IsFolder(const std::string& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::directory;
  }
  static bool Exists(const std::string& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
  }
  bool ParentReady(Client& client, const std::string& path) {
    const std::string parent = Parent(path);
    return IsFolder(parent.empty() ? client.Root() : client.Abs(parent)) &&
           !Deselected(client, path);
  }
  static bool Deselected(Client& client, const std::string& path) {
    for (const std::string& folder : client.Deselected()) {
      if (IsAtOrBelow(path, folder)) {
        return true;
      }
    }
    return false;
  }

  // Lets go of every content the client holds at or below `path`.
  void DropLocal(Client& client, const std::string& path) {
    if (IsFile(client.Abs(path))) {
      contents_.Dropped(Md5Hex(ZEVTest::ReadFile(client.Abs(path))));
      return;
    }
    for (const auto& [item, entry] : ReadDiskTree(client.Abs(path))) {
      if (!entry.folder) {
        contents_.Dropped(entry.md5);
      }
    }
  }

  std::string Origin(std::uint64_t content, Client& client, const std::string& path) {
    return "content " + std::to_string(content) + " written by " + (&client == &a_ ? "A" : "B") +
           " to \"" + path + "\"";
  }

  // Returns whether the write took place: during a pass the agent may take the file's folder
  // away between the look and the write, and then the user's write fails as it would in an
  // editor, and no content was made.
  bool WriteLocal(Client& client, const std::string& path, std::uint64_t content,
                  std::uint64_t size) {
    const std::string bytes = ContentBytes(history_.seed, content, size);
    std::optional<std::string> seen;
    if (!WriteInPlace(client.Abs(path), bytes, seen)) {
      return false;
    }
    contents_.Wrote(seen, Md5Hex(bytes), Origin(content, client, path));
    return true;
  }

  bool OnDisk(Client& client, const Step& step) {
    const std::string abs = client.Abs(step.path);
    std::error_code error;
    switch (step.kind) {
      case StepKind::kWrite:
        if (!ParentReady(client, step.path) || IsFolder(abs)) {
          return false;
        }
        WriteLocal(client, step.path, step.content, step.size);
        return true;
      case StepKind::kTruncate:
        if (!IsFile(abs) || Deselected(client, step.path)) {
          return false;
        }
        WriteLocal(client, step.path, 0, 0);
        return true;
      case StepKind::kMakeFolder:
        if (!ParentReady(client, step.path) || Exists(abs)) {
          return false;
        }
        fs::create_directory(abs, error);
        return !error;
      case StepKind::kDelete:
        if (!Exists(abs) || Deselected(client, step.path)) {
          return false;
        }
        DropLocal(client, step.path);
        fs::remove_all(abs, error);
        return !error;
      case StepKind::kRename:
      case StepKind::kMove:
        if (!Exists(abs) || Deselected(client, step.path) || !ParentReady(client, step.to) ||
            Exists(client.Abs(step.to)) || IsAtOrBelow(step.to, step.path)) {
          return false;
        }
        fs::rename(abs, client.Abs(step.to), error);
        return !error;
      case StepKind::kFileToFolder:
        if (!IsFile(abs) || Deselected(client, step.path)) {
          return false;
        }
        DropLocal(client, step.path);
        fs::remove(abs, error);
        fs::create_directory(abs, error);
        WriteLocal(client, step.to, step.content, step.size);
        return true;
      case StepKind::kFolderToFile:
        if (!IsFolder(abs) || Deselected(client, step.path)) {
          return false;
        }
        DropLocal(client, step.path);
        fs::remove_all(abs, error);
        WriteLocal(client, step.path, step.content, step.size);
        return true;
      case StepKind::kDeselect:
        if (!IsFolder(abs) || Deselected(client, step.path)) {
          return false;
        }
        // A folder no pass has brought to the client's records yet cannot be chosen.
        everDeselected_ = true;
        everDeselectedOnA_ = everDeselectedOnA_ || &client == &a_;
        return WithoutWatch(client, [&] { client.Deselect(step.path); });
      case StepKind::kReselect:
        // Below a folder still deselected it would bring that folder back with it, but not the
        // folder's other subfolders, which the client's records could not follow.
        if (!client.Deselected().count(step.path) ||
            (!Parent(step.path).empty() && Deselected(client, Parent(step.path)))) {
          return false;
        }
        // The folder may have gone or been renamed since; then it cannot be chosen by this name.
        return WithoutWatch(client, [&] { client.Select(step.path); });
      case StepKind::kPass:
        break;
    }
    return false;
  }

  // ---- Steps on the server, as another program of the same user makes them -----------------

  bool OnServer(const Step& step) {
    ServerAccount& user = server_.User();
    // The workspace as the step finds it, read once. A watching agent may change it while it is
    // read (a folder listed is gone when its contents are asked for): the step is then passed
    // over, as one whose item is not there.
    std::vector<ServerAccount::Item> items;
    if (!Caught([&] { items = user.Items(); }).empty()) {
      return false;
    }
    const auto find = [&](const std::string& path) -> std::optional<ServerAccount::Item> {
      for (const ServerAccount::Item& found : items) {
        if (found.path == path) {
          return found;
        }
      }
      return std::nullopt;
    };
    const std::optional<ServerAccount::Item> item = find(step.path);
    const auto parentThere = [&](const std::string& path) {
      const std::string parent = Parent(path);
      if (parent.empty()) {
        return true;
      }
      const auto folder = find(parent);
      return folder && folder->folder;
    };
    // Contents the server holds at or below `path`.
    const auto dropBelow = [&](const std::string& path) {
      for (const ServerAccount::Item& below : items) {
        if (!below.folder && IsAtOrBelow(below.path, path)) {
          contents_.Dropped(below.md5);
        }
      }
    };
    const auto upload = [&](const std::string& path, std::uint64_t content, std::uint64_t size) {
      const auto existing = find(path);
      const std::string bytes = ContentBytes(history_.seed, content, size);
      // The server may refuse (a name it does not take, a clash by its own name rules); what it
      // refused was never written.
      if (Caught([&] { user.Upload(path, bytes); }).empty()) {
        contents_.Wrote(
            existing ? std::optional<std::string>(existing->md5) : std::nullopt, Md5Hex(bytes),
            "content " + std::to_string(content) + " written by the server to \"" + path + "\"");
        return true;
      }
      return false;
    };
    switch (step.kind) {
      case StepKind::kWrite:
        if (!parentThere(step.path) || (item && item->folder)) {
          return false;
        }
        return upload(step.path, step.content, step.size);
      case StepKind::kTruncate:
        if (!item || item->folder) {
          return false;
        }
        return upload(step.path, 0, 0);
      case StepKind::kMakeFolder:
        if (!parentThere(step.path) || item) {
          return false;
        }
        return Caught([&] { user.MakeFolder(step.path); }).empty();
      case StepKind::kDelete:
        if (!item) {
          return false;
        }
        dropBelow(step.path);
        return Caught([&] { user.Delete(step.path); }).empty();
      case StepKind::kRename:
        if (!item || find(step.to) || Parent(step.to) != Parent(step.path)) {
          return false;
        }
        return Caught([&] { user.Rename(step.path, Name(step.to)); }).empty();
      case StepKind::kMove:
        if (!item || !parentThere(step.to) || find(step.to) || IsAtOrBelow(step.to, step.path)) {
          return false;
        }
        return Caught([&] { user.Move(step.path, Parent(step.to)); }).empty();
      case StepKind::kFileToFolder:
        if (!item || item->folder) {
          return false;
        }
        dropBelow(step.path);
        if (!Caught([&] {
               user.Delete(step.path);
               user.MakeFolder(step.path);
             }).empty()) {
          return false;
        }
        return upload(step.to, step.content, step.size);
      case StepKind::kFolderToFile:
        if (!item || !item->folder) {
          return false;
        }
        dropBelow(step.path);
        if (!Caught([&] { user.Delete(step.path); }).empty()) {
          return false;
        }
        return upload(step.path, step.content, step.size);
      case StepKind::kDeselect:
      case StepKind::kReselect:
      case StepKind::kPass:
        break;
    }
    return false;
  }

  // ---- Passes ---------------------------------------------------------------------------------

  void AddFault(ZEVRef::FaultInjector::Kind kind, const Step& step, int count) {
    ZEVRef::FaultInjector::Rule rule =
        ZEVRef::FaultInjector::Rule::Counted(kind, step.faultPath, count);
    rule.status = step.fault == Fault::kStatus502 ? 502 : 500;
    rule.bytes = static_cast<std::uint64_t>(step.faultArg);
    server_.Ref().Faults().Add(rule);
  }

  void PassStep(const Step& step) {
    Client& client = ClientOf(step.actor);
    ++outcome_.tally.passes;
    bool expireWhileHeld = false;
    switch (step.fault) {
      case Fault::kNone:
        break;
      case Fault::kDrop:
        AddFault(ZEVRef::FaultInjector::Kind::kDrop, step, 1);
        break;
      case Fault::kStatus500:
      case Fault::kStatus502:
        AddFault(ZEVRef::FaultInjector::Kind::kStatus, step, static_cast<int>(step.faultArg));
        break;
      case Fault::kExpiredToken:
        // Held requests are also how a kill finds its moment; a killed pass has its token
        // expired before it starts instead.
        expireWhileHeld = step.faultArg != 0 && !step.kill;
        if (expireWhileHeld) {
          server_.Delay(step.faultPath, "", 1, kHoldMs);
        } else {
          server_.ExpireTokens();
        }
        break;
      case Fault::kTransferDead:
        AddFault(ZEVRef::FaultInjector::Kind::kTransferDead, step, static_cast<int>(step.faultArg));
        break;
      case Fault::kClockSkew:
        server_.Ref().SetClockOffset(step.faultArg, 600);
        break;
    }
    if (step.fault != Fault::kNone) {
      ++outcome_.tally.faults;
    }
    if (step.kill) {
      server_.Delay(step.killPath, "", 1, kHoldMs);
    }
    const bool writeDuring = !step.editAt.empty() && !step.kill && !expireWhileHeld;
    if (writeDuring) {
      server_.Delay(step.editAt, step.editMethod, 1, kHoldMs);
    }
    const bool watched = watchA_ && &client == &a_;
    int started = 0;
    if (watched) {
      KeepWatching();
      started = a_.WatchPassesStarted();
      a_.RequestPass();
    } else {
      client.StartSync();
    }
    // A watch lives on after its pass.
    const auto passOver = [&] {
      return !client.Running() || (watched && a_.WatchPassAfter(started));
    };
    if (writeDuring) {
      const bool held =
          ZEVTest::WaitFor([&] { return server_.RequestsHeld() > 0 || passOver(); }, kWaitLimit);
      if (held && !passOver() && IsFile(client.Abs(step.path)) &&
          !Deselected(client, step.path) &&
          WriteLocal(client, step.path, step.content, step.size)) {
        ++outcome_.tally.writesDuringPasses;
      }
    }
    if (step.kill || expireWhileHeld) {
      const bool held =
          ZEVTest::WaitFor([&] { return server_.RequestsHeld() > 0 || passOver(); }, kWaitLimit);
      if (held && !passOver()) {
        if (step.kill) {
          client.Kill();
          ++outcome_.tally.kills;
        } else {
          server_.ExpireTokens();
        }
      }
    }
    if (client.Running() || !step.kill) {
      const PassResult result = watched ? FinishWatchPass(started) : client.FinishSync();
      if (!result.Succeeded()) {
        ++outcome_.tally.failedPasses;
        // A pass may fail when its user wrote to a file it was about to change: the agent
        // refuses to lose that write and leaves it to the next pass.
        if (step.fault == Fault::kNone && !step.kill && !writeDuring) {
          Break("pass", "step " + std::to_string(stepIndex_) + ", a pass of " +
                            ActorName(step.actor) + " without fault, failed: " + result.err);
        }
      }
    }
    server_.ClearFaults();
    if (step.fault == Fault::kClockSkew) {
      server_.Ref().SetClockOffset(0, 1);
    }
    // A held request ends before the next pass, so that no fault outlives its pass.
    ZEVTest::WaitFor([&] { return server_.RequestsHeld() == 0; }, kWaitLimit);
    if (watched && !a_.Running()) {
      StartWatchOfA();  // after a kill, as its user starting the agent again
    }
  }

  // ---- A's watch, when it runs --------------------------------------------------------------

  // Starts A's watch and lets its first pass end: the sign-in at its start must not meet the
  // faults the following steps set for other passes (they strike any request on the server).
  void StartWatchOfA() {
    a_.StartWatch(kWatchSeconds);
    ZEVTest::WaitFor([&] { return a_.WatchPassAfter(0) || !a_.Running(); }, kWaitLimit);
  }

  // A watch that ended by itself is a fault of its own; the history goes on with a new one.
  void KeepWatching() {
    if (!a_.Running()) {
      const PassResult ended = a_.FinishSync();
      Break("watch", "step " + std::to_string(stepIndex_) + ", A's watch had ended: exit " +
                         std::to_string(ended.exitCode) + ", " + ended.err);
      StartWatchOfA();
    }
  }

  // How the pass A's watch started after its first `started` ones ended; a watch that ends
  // or a pass that never ends fails it.
  PassResult FinishWatchPass(int started) {
    std::optional<PassResult> result;
    ZEVTest::WaitFor(
        [&] {
          result = a_.WatchPassAfter(started);
          return result || !a_.Running();
        },
        std::chrono::minutes(5));
    if (result) {
      return *result;
    }
    PassResult failed;
    failed.err = a_.Running() ? "no pass of A's watch ended within 5 minutes"
                              : "A's watch ended during the pass";
    return failed;
  }

  // Runs `change` of the selective sync with A's watch stopped, as the agent applies a choice
  // between its passes, not by a second program over its databases; true when it went through.
  template <typename Change>
  bool WithoutWatch(Client& client, Change change) {
    const bool watched = watchA_ && &client == &a_;
    if (watched && a_.Running()) {
      const PassResult stopped = a_.StopWatch();
      if (stopped.exitCode != 0) {
        Break("watch", "step " + std::to_string(stepIndex_) + ", A's watch did not stop cleanly: " +
                           "exit " + std::to_string(stopped.exitCode) + ", " + stopped.err);
      }
    }
    const bool done = Caught(change).empty();
    if (watched) {
      StartWatchOfA();
    }
    return done;
  }

  // With the watch still running and no faults: B sends up what it has, then A's watch passes
  // until A matches the server. The settle that follows runs new processes, whose full walks
  // would hide a change the watch missed, so A is compared here first.
  void WatchConvergence() {
    server_.ClearFaults();
    KeepWatching();
    SettlePass(b_, "B");
    std::string lastFailure;
    for (int pass = 0; pass < kWatchSettlePasses; ++pass) {
      ++outcome_.tally.passes;
      const int started = a_.WatchPassesStarted();
      a_.RequestPass();
      const PassResult result = FinishWatchPass(started);
      if (!result.Succeeded()) {
        ++outcome_.tally.failedPasses;
        lastFailure = result.err;
      } else if (a_.Tree() == server_.Tree()) {
        break;
      }
    }
    // A deselected folder is off A's disk by choice, and the server may have renamed it since.
    // So may a folder that left the selection with another: deselected while a move out of it
    // was still on its way, or replaced on the server by a file and kept under a numbered name.
    // The settle chooses those again by their server names; before it, A rightly lacks them.
    const WorkspaceTree local = a_.Tree();
    const WorkspaceTree onServer = server_.Tree();
    if (!everDeselectedOnA_ && local != onServer) {
      Break("watch convergence",
            "after " + std::to_string(kWatchSettlePasses) + " passes of A's watch" +
                (lastFailure.empty() ? "" : " (the last failed: " + lastFailure + ")") +
                ", A (here) against the server (there):" + Difference(local, onServer));
    }
    const bool running = a_.Running();
    const PassResult stopped = running ? a_.StopWatch() : a_.FinishSync();
    if (!running || stopped.exitCode != 0) {
      Break("watch", std::string("A's watch ") + (running ? "did not stop cleanly" : "had ended") +
                         " after the history: exit " + std::to_string(stopped.exitCode) + ", " +
                         stopped.err);
    }
  }

  // ---- The settle and the invariants -------------------------------------------------------

  bool SettlePass(Client& client, const char* name) {
    ++outcome_.tally.passes;
    const PassResult result = client.TrySync();
    if (!result.Succeeded()) {
      ++outcome_.tally.failedPasses;
      Break("convergence", std::string("a settling pass of ") + name + " failed: " + result.err);
      return false;
    }
    return true;
  }

  static std::string Difference(const WorkspaceTree& left, const WorkspaceTree& right) {
    std::string text;
    std::istringstream l(Describe(left)), r(Describe(right));
    std::set<std::string> leftLines, rightLines;
    for (std::string line; std::getline(l, line);) {
      leftLines.insert(line);
    }
    for (std::string line; std::getline(r, line);) {
      rightLines.insert(line);
    }
    for (const std::string& line : leftLines) {
      if (!rightLines.count(line)) {
        text += "\n    only here:   " + line;
      }
    }
    for (const std::string& line : rightLines) {
      if (!leftLines.count(line)) {
        text += "\n    only there:  " + line;
      }
    }
    return text;
  }

  void Settle() {
    if (watchA_) {
      WatchConvergence();
    }
    server_.ClearFaults();
    for (Client* client : {&a_, &b_}) {
      const std::set<std::string> deselected = client->Deselected();
      for (const std::string& folder : deselected) {
        Caught([&] { client->Select(folder); });
      }
    }
    if (everDeselected_) {
      // A folder renamed or moved on the server while deselected is chosen again by its new
      // name, once a pass has brought that name: A passes again for the renames B sent up.
      SettlePass(a_, "A");
      SettlePass(b_, "B");
      SettlePass(a_, "A");
      const WorkspaceTree onServer = server_.Tree();
      for (Client* client : {&a_, &b_}) {
        const WorkspaceTree local = client->Tree();
        for (const auto& [path, entry] : onServer) {
          const std::string parent = Parent(path);
          if (entry.folder && !local.count(path) && (parent.empty() || local.count(parent))) {
            Caught([&] { client->Select(path); });
          }
        }
      }
    }
    for (int round = 0; round < 2; ++round) {
      SettlePass(a_, "A");
      SettlePass(b_, "B");
    }
    const WorkspaceTree onServer = server_.Tree();
    const std::pair<const char*, Client*> clients[] = {{"A", &a_}, {"B", &b_}};
    for (const auto& [name, client] : clients) {
      const WorkspaceTree local = client->Tree();
      if (local != onServer) {
        Break("convergence", std::string("client ") + name + " (here) against the server (there):" +
                                 Difference(local, onServer));
      }
    }
    outcome_.finalTrees = "server:\n" + Describe(onServer) + "A:\n" + Describe(a_.Tree()) + "B:\n" +
                          Describe(b_.Tree());
    // No loss: each wanted content on every side.
    const std::pair<const char*, WorkspaceTree> sides[] = {
        {"the server", onServer}, {"A", a_.Tree()}, {"B", b_.Tree()}};
    for (const auto& [md5, origin] : contents_.Wanted()) {
      bool lost = false;
      for (const auto& [name, tree] : sides) {
        bool found = false;
        for (const auto& [path, entry] : tree) {
          found = found || (!entry.folder && entry.md5 == md5);
        }
        if (!found) {
          lost = true;
          Break("no loss", origin + " is missing on " + name);
        }
      }
      // A content counts once however many sides miss it.
      outcome_.tally.filesLost += lost ? 1 : 0;
    }
    // No litter: no hidden or temporary name in a workspace (the history makes none), no
    // content twice (every content is unique; a conflict copy holds a version of its own).
    for (const auto& [name, tree] : sides) {
      std::map<std::string, std::string> seen;
      for (const auto& [path, entry] : tree) {
        if (entry.folder || entry.md5 == Contents::kEmptyMd5) {
          continue;
        }
        const auto [it, fresh] = seen.emplace(entry.md5, path);
        if (!fresh) {
          Break("no litter", std::string("a duplicate copy on ") + name + ": \"" + path +
                                 "\" holds the content of \"" + it->second + "\"");
        }
      }
    }
    for (const auto& [name, client] : clients) {
      for (const std::string& path : FindNamesStartingWith(client->Root(), ".")) {
        Break("no litter", std::string("hidden or temporary file on ") + name + ": " + path);
      }
    }
    // Quiescence, and the restart: each pass is a new process over the installation's
    // databases, so a further pass is also a client started again.
    for (const auto& [name, client] : clients) {
      ++outcome_.tally.passes;
      for (const std::string& failure : Caught([&] { ExpectQuiet(*client, server_); })) {
        Break("quiescence", std::string("a further pass of ") + name + ": " + failure);
      }
    }
  }

  const History& history_;
  const bool watchA_;  // A's passes are those of one running watch, not one process each
  ScenarioServer server_;
  Client a_;
  Client b_;
  Contents contents_;
  RunOutcome outcome_;
  bool everDeselected_ = false;
  bool everDeselectedOnA_ = false;
  std::size_t stepIndex_ = 0;  // of the step under way, as Describe numbers them
};

}  // namespace

RunTally& RunTally::operator+=(const RunTally& other) {
  histories += other.histories;
  steps += other.steps;
  stepsPassedOver += other.stepsPassedOver;
  passes += other.passes;
  failedPasses += other.failedPasses;
  faults += other.faults;
  kills += other.kills;
  writesDuringPasses += other.writesDuringPasses;
  filesLost += other.filesLost;
  invariantBreaks += other.invariantBreaks;
  return *this;
}

std::ostream& operator<<(std::ostream& out, const RunTally& tally) {
  return out << "histories=" << tally.histories << " steps=" << tally.steps << " (passed over "
             << tally.stepsPassedOver << ") passes=" << tally.passes << " (failed "
             << tally.failedPasses << ") faults=" << tally.faults << " kills=" << tally.kills
             << " writes-during-passes=" << tally.writesDuringPasses
             << " files-lost=" << tally.filesLost << " invariant-breaks=" << tally.invariantBreaks;
}

RunOutcome RunHistory(const History& history, bool watchA) { return Run(history, watchA).Go(); }

}  // namespace ZEVE2E
