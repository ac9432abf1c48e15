// ctest-label: e2e
// A running installation carries every local change to the server within the quiet period and a
// pass, also a change made the moment the previous pass ended: the watch, not the retry timer
// (two minutes), must start the pass that carries it. The first pass of a starting installation
// can end before its watch is in place, so the first change below falls in that gap.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "ScenarioRunner.h"
#include "support/WaitFor.h"

namespace {

using namespace ZEVE2E;

// Far below the retry interval, far above the change's way through the watch, the quiet period
// and one pass.
const std::chrono::seconds kCarriedLimit(60);

// One change made right after the pass that carried the previous one ended, and what the server
// holds once a pass has carried it.
struct WatchStep {
  const char* name;
  std::function<void(Client&)> change;
  std::string path;  // holds `bytes` on the server
  std::string bytes;
  std::string gone;  // empty, or a path the server no longer holds
};

const std::vector<WatchStep> kSteps = {
    {"edit again", [](Client& a) { a.Write("P/one.txt", "second"); }, "P/one.txt", "second", ""},
    {"rename and write",
     [](Client& a) {
       a.Rename("P/one.txt", "P/two.txt");
       a.Write("P/two.txt", "third");
     },
     "P/two.txt", "third", "P/one.txt"},
    {"new folder with a file", [](Client& a) { a.Write("Q/R/three.txt", "fourth"); },
     "Q/R/three.txt", "fourth", ""},
    {"edit in the new folder", [](Client& a) { a.Write("Q/R/three.txt", "fifth"); },
     "Q/R/three.txt", "fifth", ""},
};

bool ServerHas(ScenarioServer& server, const WatchStep& step) {
  const auto item = server.User().Find(step.path);
  if (!item || item->md5 != Md5Hex(step.bytes)) {
    return false;
  }
  return step.gone.empty() || !server.User().Find(step.gone);
}

TEST(WatchScenarioTest, ChangeMadeAsAPassEndsIsCarriedByTheWatch) {
  ScenarioServer server;
  Client a(server);
  a.Write("P/one.txt", "first");
  a.StartWatch(600);
  ASSERT_TRUE(ZEVTest::WaitFor(
      [&] {
        return a.CompletedPasses() >= 1 &&
               ServerHas(server, {"", nullptr, "P/one.txt", "first", ""});
      },
      kCarriedLimit))
      << "the first pass of the watch did not upload; log:\n"
      << a.Log();
  for (const WatchStep& step : kSteps) {
    const int passesBefore = a.CompletedPasses();
    step.change(a);
    // Until the pass that carried it has ended, so that the next change follows that end.
    ASSERT_TRUE(ZEVTest::WaitFor(
        [&] { return ServerHas(server, step) && a.CompletedPasses() > passesBefore; },
        kCarriedLimit))
        << "\"" << step.name << "\" did not reach the server within " << kCarriedLimit.count()
        << " s; log:\n"
        << a.Log();
  }
  a.Kill();
}

// The counts of each reconciliation logged after `from`: the folders listed, those kept
// unchanged since the last pass, and the listed ones found as the last pass left them.
struct ReconcileCounts {
  int listed;
  int kept;
  int unchanged;
};
std::vector<ReconcileCounts> Reconciliations(const std::string& log, std::size_t from) {
  static const std::regex line(
      R"(Reconciled the disk with the LWV: (\d+) folders listed, (\d+) kept unchanged since the )"
      R"(last pass, (\d+) listed as the last pass left them)");
  std::vector<ReconcileCounts> found;
  const std::string tail = log.substr(std::min(from, log.size()));
  for (std::sregex_iterator it(tail.begin(), tail.end(), line), end; it != end; ++it) {
    found.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3])});
  }
  return found;
}

// A running installation carries an edit after listing the edited folder, not the whole tree:
// its watch tells which folders changed, and the others keep their last listing.
TEST(WatchScenarioTest, AnEditIsCarriedWithoutListingTheOtherFolders) {
  constexpr int kFolders = 12;
  ScenarioServer server;
  Client a(server);
  for (int i = 0; i < kFolders; ++i) {
    a.Write("F" + std::to_string(i) + "/file.txt", "first");
  }
  a.StartWatch(600);
  // Each edit is carried by one pass; the first ones also list what the passes before wrote.
  for (int round = 0; round < 3; ++round) {
    const std::string folder = "F" + std::to_string(round);
    const WatchStep step{"edit", nullptr, folder + "/file.txt", "edit " + folder, ""};
    ASSERT_TRUE(ZEVTest::WaitFor([&] { return a.CompletedPasses() >= round + 1; }, kCarriedLimit))
        << a.Log();
    const int passesBefore = a.CompletedPasses();
    const std::size_t logBefore = a.Log().size();
    a.Write(step.path, step.bytes);
    ASSERT_TRUE(ZEVTest::WaitFor(
        [&] { return ServerHas(server, step) && a.CompletedPasses() > passesBefore; },
        kCarriedLimit))
        << "the edit of " << folder << " did not reach the server; log:\n"
        << a.Log();
    if (round < 2) {
      continue;
    }
    // The folders are the root and kFolders below it: the pass lists the edited one, and at
    // most the one the pass before wrote records in and the root (whose subfolder's row that
    // pass rewrote), and keeps the rest.
    const auto counts = Reconciliations(a.Log(), logBefore);
    ASSERT_FALSE(counts.empty()) << a.Log();
    EXPECT_GE(counts.front().listed, 1);
    EXPECT_LE(counts.front().listed, 3);
    EXPECT_EQ(kFolders + 1, counts.front().listed + counts.front().kept);
  }
  a.Kill();
}

// Syncs until a pass finds every listing as the last pass left them (the passes after one that
// transferred also record what the server made of it); false when none does within a few.
bool SyncUntilSettled(Client& a, int folders) {
  for (int pass = 0; pass < 6; ++pass) {
    const std::size_t logBefore = a.Log().size();
    const PassResult result = a.Sync();
    const auto counts = Reconciliations(a.Log(), logBefore);
    if (result.Succeeded() && result.uploads + result.downloads == 0 && counts.size() == 1 &&
        counts.front().unchanged == folders) {
      return true;
    }
  }
  return false;
}

// Each `sync` is a process of its own: it lists every folder, but reads the records only of the
// folders whose listing or records changed since the last pass. An edit made while no process
// ran, one whose modification time was put back, a server change and a file new in a folder
// are all carried; then passes with nothing changed find every listing as it was again.
TEST(WatchScenarioTest, ALaterProcessCarriesWhatChangedWhileItWasAway) {
  constexpr int kFolders = 8;
  ScenarioServer server;
  Client a(server);
  for (int i = 0; i < kFolders; ++i) {
    a.Write("F" + std::to_string(i) + "/file.txt", "first " + std::to_string(i));
  }
  ASSERT_TRUE(SyncUntilSettled(a, kFolders + 1)) << a.Log();

  const std::size_t logBefore = a.Log().size();
  a.Write("F1/file.txt", "edited while away");
  {
    // Rewritten with its modification time put back.
    const std::string path = a.Abs("F2/file.txt");
    struct stat before {};
    ASSERT_EQ(0, ::stat(path.c_str(), &before));
    a.Write("F2/file.txt", "rewritten, time kept");
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
  }
  a.Write("F3/new.txt", "new while away");
  server.User().Upload("F4/file.txt", "server edit");
  const PassResult pass = a.Sync();
  ASSERT_TRUE(pass.Succeeded()) << a.Log();
  EXPECT_EQ(3, pass.uploads);
  EXPECT_EQ(1, pass.downloads);
  EXPECT_EQ("edited while away", server.User().Read("F1/file.txt"));
  EXPECT_EQ("rewritten, time kept", server.User().Read("F2/file.txt"));
  EXPECT_EQ("new while away", server.User().Read("F3/new.txt"));
  EXPECT_EQ("server edit", a.Read("F4/file.txt"));
  // Found as they were: the folders whose disk nothing touched (F0, F4 whose change is the
  // server's, F5 to F7); the root lists F3, which gained a file.
  const auto counts = Reconciliations(a.Log(), logBefore);
  ASSERT_EQ(1u, counts.size()) << a.Log();
  EXPECT_EQ(kFolders + 1, counts.front().listed);
  EXPECT_EQ(kFolders + 1 - 4, counts.front().unchanged) << a.Log();

  EXPECT_TRUE(SyncUntilSettled(a, kFolders + 1)) << a.Log();
}

}  // namespace
