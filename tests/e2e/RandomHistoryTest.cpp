// ctest-label: e2e
// Random histories on two installations and the server, with server faults and killed passes,
// each checked against the invariants of synchronisation (see HistoryRunner.h). A fixed list of
// seeds runs here; `--seed N` replays one history and shrinks it when it fails; `--seconds S` or
// `--histories N` runs a soak over fresh seeds and prints its report (tests/e2e/random/soak.sh).

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "random/HistoryGenerator.h"
#include "random/HistoryRunner.h"
#include "random/Shrinker.h"
#include "support/TestProgram.h"

namespace {

using namespace ZEVE2E;

// The program's own options, after the test framework's: "--seed N", "--histories N",
// "--seconds S", "--first-seed N", "--steps N", "--shrink N" (attempts), "--twins 1",
// "--races 0", "--watch 1" (installation A runs as one watching agent).
std::map<std::string, std::uint64_t> ProgramOptions() {
  const std::vector<std::string>& args = ZEVTest::ProgramArguments();
  std::map<std::string, std::uint64_t> options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) {
      continue;
    }
    const auto equals = arg.find('=');
    if (equals != std::string::npos) {
      options[arg.substr(2, equals - 2)] = std::stoull(arg.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      options[arg.substr(2)] = std::stoull(args[++i]);
    }
  }
  return options;
}

std::optional<std::uint64_t> Option(const std::string& name) {
  static const auto options = ProgramOptions();
  const auto it = options.find(name);
  return it == options.end() ? std::nullopt : std::optional<std::uint64_t>(it->second);
}

bool OneSeedOrSoak() { return Option("seed") || Option("histories") || Option("seconds"); }

// `steps` 0: the "--steps" option, else 36. `races` false leaves the delete races out; `twins`
// true (or the "--twins" option) gives names twins by letter case or normalisation.
GeneratorOptions Generation(int steps = 0, bool races = true, bool twins = false) {
  GeneratorOptions options;
  options.steps = steps != 0 ? steps : static_cast<int>(Option("steps").value_or(36));
  options.twins = twins || Option("twins").value_or(0) != 0;
  options.deleteRaces = races && Option("races").value_or(1) != 0;
  return options;
}

std::string Breaks(const RunOutcome& outcome) {
  std::string text;
  for (const std::string& line : outcome.breaks) {
    text += "  " + line + "\n";
  }
  return text;
}

// Runs one seed; on failure prints the seed, the history and, when `shrinkAttempts` allows, the
// shortest history that still fails. `watch` true (or the "--watch" option): A is a watching
// agent.
RunOutcome RunSeed(std::uint64_t seed, int shrinkAttempts, int steps = 0, bool races = true,
                   bool twins = false, bool watch = false) {
  const GeneratorOptions generation = Generation(steps, races, twins);
  const History history = GenerateHistory(seed, generation);
  watch = watch || Option("watch").value_or(0) != 0;
  const RunOutcome outcome = RunHistory(history, watch);
  if (outcome.Failed()) {
    std::cout << "seed " << seed << " breaks:\n"
              << Breaks(outcome) << Describe(history) << "trees after the settle:\n"
              << outcome.finalTrees
              << "replay: e2e_tests --gtest_filter=RandomHistoryReplay.Replay --seed "
              << seed << " --steps " << generation.steps
              << (generation.twins ? " --twins 1" : "")
              << (generation.deleteRaces ? "" : " --races 0") << (watch ? " --watch 1" : "")
              << std::endl;
    if (shrinkAttempts > 0) {
      const History shortest = ShrinkHistory(
          history,
          [watch](const History& candidate) { return RunHistory(candidate, watch).Failed(); },
          shrinkAttempts);
      const RunOutcome again = RunHistory(shortest, watch);
      std::cout << "shortest failing history found:\n"
                << Describe(shortest) << "its breaks:\n"
                << Breaks(again) << std::endl;
    }
  }
  return outcome;
}

// The fixed seeds, with their history lengths (0: the default), whether their histories hold
// delete races (seeds found before the races came keep the history they were found with) and
// whether their names have twins by letter case. Seeds that once found a fault stay here after
// the mend.
struct FixedSeed {
  std::uint64_t seed;
  int steps;
  bool races = true;
  bool twins = false;
  bool watch = false;
};
std::ostream& operator<<(std::ostream& out, const FixedSeed& fixed) {
  return out << fixed.seed << "/" << fixed.steps << (fixed.twins ? "/twins" : "")
             << (fixed.watch ? "/watch" : "");
}

class RandomHistory : public testing::TestWithParam<FixedSeed> {};

TEST_P(RandomHistory, KeepsEveryContentAndConverges) {
  if (OneSeedOrSoak()) {
    GTEST_SKIP() << "a replay or a soak runs instead";
  }
  const RunOutcome outcome = RunSeed(GetParam().seed, static_cast<int>(Option("shrink").value_or(0)),
                                     GetParam().steps, GetParam().races, GetParam().twins,
                                     GetParam().watch);
  EXPECT_FALSE(outcome.Failed()) << Breaks(outcome);
  std::cout << outcome.tally << std::endl;
}

// Seed 10 over 40 steps: a folder moved on the server and left where it was on a client; with
// the delete races, a file delete sent after a folder delete had taken the file on the server.
// Seed 4 with twins: names the disk tells apart and the server does not.
// Seed 8007 over 60 steps: a file moved by the other client into a folder deleted here.
// Seed 160048 over 60 steps: a local move onto a name the other client's new file took.
// Seed 130003 over 60 steps: a folder holding a deselected folder replaced by a file of its name.
// Seeds 60000 and 170020 over 60 steps: a subfolder deleted (or replaced by a file) on a client
// that then deselects its parent, whose records kept planning operations inside it.
// Seed 90024 over 60 steps: a tree deleted here around a folder the server moved within it and
// wrote a file in.
// Seed 600006 over 60 steps: a file edited in a folder the server deleted, deselected before the
// pass that sent it up again.
// Seed 600008 over 60 steps: each client moved one of two folders into the other.
// Seed 2000040 over 60 steps: a file deleted here and another moved to its name, while the server
// deleted the first too.
// Seed 2700008 over 60 steps: a folder moved out of a folder the server moved, while the other
// client replaced it by a file; it was planned twice and deleted twice on the server.
// Seed 4300006 over 60 steps: a file of a deselected folder whose server pair went when its parent,
// deleted on the server, was made there again for a new local folder.
// Seed 3100017 over 60 steps: a folder moved on both sides into the same folder.
// Seed 3200000 over 60 steps: a folder the server moved out of a folder being deselected here.
// Seed 2400013 over 60 steps: a file the server deleted in a folder being deselected, left on the
// disk by a pass cut short.
// Seed 6000018 over 60 steps: a folder the server deleted, holding a new local folder.
// Seed 6000053 over 60 steps: a file without content moved by the server into a held folder, its
// download failing.
// Seed 6100004 over 60 steps: a folder replaced by a new folder of its name under a renamed parent.
// Seed 6200052 over 60 steps: an upload resumed after a pass killed while the server took its
// finalise; the file, deleted on the server meanwhile, was finalised again with the spent batch.
// Seed 7200013 over 60 steps: a deselected folder the server deleted after moving a file out of
// it, chosen again while the other client made a folder of its name.
// Seed 8200031 over 60 steps: a file edited here that the server moved out of a folder it then
// deleted.
// Seed 5300009 over 60 steps: a folder deselected here that the server swapped with its parent; the
// parent was moved into it on the disk, into its own subfolder.
// Seed 8200008 over 60 steps: a file without content moved by the server into a held folder, its
// download failing, and a new local file of its name written before the next pass.
// Seed 8200094 over 60 steps: a file made under the name of a deselected folder, chosen again
// before the next pass.
// Seed 8200066 over 60 steps: a file deleted here in a held folder while the server moved it into a
// folder selected again in the same pass.
// Seed 9100000 over 60 steps: a folder the server deleted and made again, put aside here for a
// new file in its subfolder; the subfolder made again at the old path took the old one's ID.
// Seed 10100002 over 60 steps: a subfolder chosen again while its parent stayed deselected, a
// choice the folder tree never makes; the subfolder was put on the disk without its parent.
// Seed 11000008 over 60 steps: a folder the server moved out of a deselected folder into an
// earlier sibling, chosen again; the folder it left was first made under a new ID and then put
// aside as a twin.
// Seed 6000040 over 60 steps: a folder the server moved into a folder deselected here, while the
// user deleted a subfolder of it here; neither the delete nor the removal was carried out.
// Seed 12000040 over 60 steps: a folder whose deselection was taken back before it was carried
// out, deleted by the other client; its content came back on the server as new.
// Seed 12200074 over 60 steps: a file made under the new name the server gave a deselected folder,
// chosen again by its old name before the next pass.
// Seed 12300022 over 60 steps: a folder the server moved out of a folder it then deleted, made
// again here for a new local folder; the moved folder's files lost their pairs.
// Seed 12300074 over 60 steps: a folder the other client moved out of a folder deselected here
// before the next pass; it left the disk with the deselected one and stayed deselected.
// Seed 12300034 over 60 steps: a folder moved out of a folder then removed here, whose server
// move failed once while the server's new content brought the old parent back.
// Seed 15000039 over 60 steps: a folder whose deselection was taken back before it was carried
// out, renamed by the other client; it stayed here under its old name and went up again as new.
// Seed 15200043 over 60 steps: a folder the server replaced by a file, put aside on both clients
// for a new file in it; each pass was killed before its file half and sent the unchanged file up.
// Seed 9100012 over 60 steps: a folder made by a killed pass inside a folder chosen again, removed
// here with it before the server moved a file into it; the fetch found no folder to go into.
// Seed 14100060 over 60 steps: a file written during a pass into a folder the server had moved
// into a folder deselected here; the folder left the disk with the file before it went up.
// Seed 17100013 over 60 steps: a folder chosen again after the server renamed and moved it, while
// the user made a folder of its new name at its old place; it was put there and moved that away.
// Seed 17000026 over 60 steps: a folder the other client moved out of a folder deselected here,
// with its subfolders; they left the disk with the deselected one and stayed deselected.
// Seed 15100028 over 60 steps: a subfolder deleted here before its parent's deselection took
// effect held both its delete and the parent's removal; the parent never left the disk.
// Seed 18200003 over 60 steps: a folder chosen again while the user made a folder of its name in
// its place; its put met the user's folder and its subfolders went into that one.
// Seed 19100026 over 60 steps: a folder chosen again while its removal was held back by a new
// file, after the server deleted it; the folder was dropped and the file never went up.
// Seed 19200050 over 60 steps: a changed file's upload resumed after a pass killed while the server
// took its finalise and, its revision having moved on, kept it as a file of its own; the spent
// batch failed the next pass.
// Seed 21000016 over 60 steps: a folder chosen again under the name the server gave it while the
// user moved a folder of that name beside it; its put met the moved folder and failed the pass.
// Seed 21200076 over 60 steps: a folder chosen again that the server moved to the name of a file
// it renamed; the folder was put back while the file still held that name here.
// Seed 22200083 over 60 steps: a folder chosen again where the user renamed a folder the server
// deleted, kept by a new folder in it; its put met the renamed folder and failed the pass.
// Seed 22000072 over 60 steps: a folder the server moved into a folder new here, inside one
// deselected here; its record followed the move uncoerced and its files were looked for where
// the disk never had them.
// Seed 31200022 over 60 steps: a folder chosen again and put back on the disk by a pass that could
// not commit the choice, then moved by the server; only its record followed the move, and the
// files written into it were looked for where the disk never had them.
// Seeds 33000011 and 33200043 over 60 steps: a user's write during a pass that downloads a newer
// version of the same file; the history read the file before the download was put in place and
// wrote after, so it counted the older content as the one the user replaced and wanted the
// newer one kept, which the user had overwritten unseen.
// Seed 39000006 over 60 steps: a file moved out of a subfolder of a folder then replaced here by a
// file, the folder coming back for the other client's changes; the pass that made it again failed
// before the move went up, and the file went up anew beside the server's copy.
// Seed 45000014 over 60 steps: a file written in a folder moved into a new folder here went up
// into the folder's old place when the new folder could not be made; the next pass made the folder
// anew in the new one and sent the file up again, and its first copy stayed paired with it and was
// never fetched.
// Seed 59500067 over 60 steps: a pass killed after the server kept a conflicting edit as a
// numbered copy; the next pass resumed the upload, found its batch spent and sent the edit up
// afresh as a second copy.
// Seed 65300019 over 60 steps: a folder moved here into the subfolder it had held, after that
// subfolder was moved out of it; a pass removing a gone server row walked the pass's folder tree
// round the loop the two folders made there until the process's stack ran out, at every pass.
// Seed 66100017 over 60 steps: one side moved a folder into a subfolder of another while the
// other side moved the same folder to the top and that subfolder into it; the first side took
// its move back to where the folder had stood, under another parent than the server's, and its
// next pass read each side of the folder as deleted on the other and deleted both, with what
// they held.
// Seed 72200027 over 60 steps: a file edited here while the server moved it into a folder not
// synchronised here, and rewritten longer during the pass that uploaded the edit: the upload
// copied the new bytes but sent only as many as the pass had read, and the local file then left
// with the folder it now belonged to, so only the cut-short bytes stayed anywhere.
// Seed 73200048 over 60 steps: a folder deselected here around a subfolder the server moved within
// it, while the other client made a folder of the subfolder's name at its old place; the removal
// of the new folder's record met the moved folder on the disk and refused over its files, and the
// parent's removal waited for the move, which is never carried out: every later pass failed.
// Seed 73300032 over 60 steps: a folder the server deleted, made again here for a file changed in
// it, by a pass killed during the server's create; the pairs of the gone folder were already
// dropped, so the next pass sent every file of it up as new, among them one the other client had
// moved out into a folder the server kept.
// Seed 74200039 over 60 steps: a folder reselected here whose file the server had renamed, while
// a folder was made at the file's old name; the pass made the folder first and then took it for
// the file, not on the disk yet, and renamed it as the file: a file record made from a folder,
// whose upload failed every later pass.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomHistory,
                         testing::Values(FixedSeed{2, 0}, FixedSeed{4, 0}, FixedSeed{11, 0},
                                         FixedSeed{10, 40, false}, FixedSeed{10, 40},
                                         FixedSeed{4, 0, true, true}, FixedSeed{8007, 60},
                                         FixedSeed{160048, 60}, FixedSeed{130003, 60},
                                         FixedSeed{60000, 60}, FixedSeed{170020, 60},
                                         FixedSeed{90024, 60}, FixedSeed{600006, 60},
                                         FixedSeed{600008, 60}, FixedSeed{2000040, 60},
                                         FixedSeed{2700008, 60},
                                         FixedSeed{4300006, 60}, FixedSeed{3100017, 60},
                                         FixedSeed{3200000, 60}, FixedSeed{2400013, 60},
                                         FixedSeed{6000018, 60}, FixedSeed{6000053, 60},
                                         FixedSeed{6100004, 60}, FixedSeed{6200052, 60},
                                         FixedSeed{7200013, 60}, FixedSeed{8200031, 60},
                                         FixedSeed{5300009, 60},
                                         FixedSeed{8200008, 60},
                                         FixedSeed{8200094, 60},
                                         FixedSeed{8200066, 60},
                                         FixedSeed{9100000, 60},
                                         FixedSeed{10100002, 60},
                                         FixedSeed{11000008, 60},
                                         FixedSeed{6000040, 60},
                                         FixedSeed{12000040, 60},
                                         FixedSeed{12200074, 60},
                                         FixedSeed{12300022, 60},
                                         FixedSeed{12300034, 60},
                                         FixedSeed{15000039, 60},
                                         FixedSeed{15200043, 60},
                                         FixedSeed{9100012, 60},
                                         FixedSeed{12300074, 60},
                                         FixedSeed{14100060, 60},
                                         FixedSeed{17100013, 60},
                                         FixedSeed{17000026, 60},
                                         FixedSeed{15100028, 60},
                                         FixedSeed{18200003, 60},
                                         FixedSeed{19100026, 60},
                                         FixedSeed{19200050, 60}, FixedSeed{21000016, 60},
                                         FixedSeed{21200076, 60}, FixedSeed{22200083, 60},
                                         FixedSeed{22000072, 60},
                                         FixedSeed{31200022, 60},
                                         FixedSeed{33000011, 60},
                                         FixedSeed{33200043, 60},
                                         FixedSeed{39000006, 60},
                                         FixedSeed{45000014, 60},
                                         FixedSeed{59500067, 60},
                                         FixedSeed{65300019, 60},
                                         FixedSeed{66100017, 60},
                                         FixedSeed{72200027, 60},
                                         FixedSeed{73200048, 60},
                                         FixedSeed{73300032, 60},
                                         FixedSeed{74200039, 60},
                                         FixedSeed{79100031, 60, true, false, true}));

TEST(RandomHistoryReplay, Replay) {
  const auto seed = Option("seed");
  if (!seed) {
    GTEST_SKIP() << "give --seed N";
  }
  const RunOutcome outcome = RunSeed(*seed, static_cast<int>(Option("shrink").value_or(60)));
  EXPECT_FALSE(outcome.Failed()) << Breaks(outcome);
  std::cout << outcome.tally << std::endl;
}

TEST(RandomHistorySoak, Soak) {
  const auto histories = Option("histories");
  const auto seconds = Option("seconds");
  if (!histories && !seconds) {
    GTEST_SKIP() << "give --histories N or --seconds S";
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds.value_or(0));
  const std::uint64_t first = Option("first-seed").value_or(1000);
  RunTally total;
  std::vector<std::uint64_t> failed;
  for (std::uint64_t seed = first;; ++seed) {
    if (histories && total.histories >= *histories) {
      break;
    }
    if (seconds && std::chrono::steady_clock::now() >= end) {
      break;
    }
    const RunOutcome outcome = RunSeed(seed, static_cast<int>(Option("shrink").value_or(0)));
    total += outcome.tally;
    if (outcome.Failed()) {
      failed.push_back(seed);
    }
    std::cout << "seed " << seed << ": " << outcome.tally << std::endl;
  }
  std::cout << "report: " << total << "\nfailed-seeds:";
  for (const std::uint64_t seed : failed) {
    std::cout << ' ' << seed;
  }
  std::cout << std::endl;
  EXPECT_TRUE(failed.empty());
  EXPECT_EQ(total.filesLost, 0u);
}

}  // namespace
