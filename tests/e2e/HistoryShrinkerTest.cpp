// The parts of the random-history test that need no server: the generator replays a seed exactly
// and reaches every kind of step and fault; the shrinker finds the few steps a failure needs.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "random/HistoryGenerator.h"
#include "random/Shrinker.h"

namespace {

using namespace ZEVE2E;

TEST(HistoryGenerator, SameSeedSameHistoryAndContents) {
  const GeneratorOptions options;
  EXPECT_EQ(Describe(GenerateHistory(42, options)), Describe(GenerateHistory(42, options)));
  EXPECT_NE(Describe(GenerateHistory(42, options)), Describe(GenerateHistory(43, options)));
  EXPECT_EQ(ContentBytes(42, 7, 5000), ContentBytes(42, 7, 5000));
  EXPECT_NE(ContentBytes(42, 7, 5000), ContentBytes(42, 8, 5000));
  EXPECT_NE(ContentBytes(42, 7, 48), ContentBytes(43, 7, 48));
  EXPECT_EQ(ContentBytes(42, 7, 0), "");
  EXPECT_EQ(ContentBytes(42, 7, 3 << 20).size(), 3u << 20);
}

// Over a handful of seeds every step kind, every actor, every fault and kills all occur, and the
// starting tree holds names that differ only by letter case or Unicode normalisation.
TEST(HistoryGenerator, ReachesEveryKindOfStep) {
  GeneratorOptions options;
  options.steps = 60;
  options.twins = true;
  std::set<std::string> kinds;
  std::set<Fault> faults;
  bool kill = false;
  bool nfd = false;
  bool nfc = false;
  bool empty = false;
  bool large = false;
  // A server delete raced by a write to the same file while the client's pass creates a folder.
  bool deleteRace = false;
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    const History history = GenerateHistory(seed, options);
    for (std::size_t i = 2; i < history.steps.size(); ++i) {
      const Step& step = history.steps[i];
      const Step& serverDelete = history.steps[i - 2];
      deleteRace =
          deleteRace || (step.kind == StepKind::kPass && step.editMethod == "POST" &&
                         serverDelete.actor == Actor::kServer &&
                         serverDelete.kind == StepKind::kDelete && serverDelete.path == step.path);
    }
    for (const Step& step : history.steps) {
      std::ostringstream text;
      text << step;
      kinds.insert(text.str().substr(0, text.str().find(' ', text.str().find(' ') + 1)));
      faults.insert(step.fault);
      kill = kill || step.kill;
      nfd = nfd || step.path.find("\xcc\x81") != std::string::npos;
      nfc = nfc || step.path.find("\xc3\xa9") != std::string::npos;
      empty = empty || (step.kind == StepKind::kWrite && step.size == 0);
      large = large || step.size > (2u << 20);
    }
  }
  for (const char* actor : {"A ", "B ", "server "}) {
    for (const char* kind : {"write", "truncate", "mkdir", "delete", "rename", "move",
                             "file->folder", "folder->file"}) {
      EXPECT_TRUE(kinds.count(std::string(actor) + kind)) << actor << kind;
    }
  }
  for (const char* kind : {"A pass", "B pass", "A deselect", "B reselect"}) {
    EXPECT_TRUE(kinds.count(kind)) << kind;
  }
  EXPECT_EQ(faults.size(), 7u);
  EXPECT_TRUE(kill && nfd && nfc && empty && large && deleteRace);
}

// A failure that needs two particular steps shrinks to exactly those two, in their order.
TEST(HistoryShrinker, KeepsOnlyTheStepsTheFailureNeeds) {
  History history = GenerateHistory(7, GeneratorOptions());
  ASSERT_GT(history.steps.size(), 20u);
  const std::string first = history.steps[3].path;
  const std::uint64_t second = history.steps[17].content;
  history.steps[3].kind = StepKind::kMakeFolder;
  history.steps[17].kind = StepKind::kWrite;
  const auto fails = [&](const History& candidate) {
    bool seenFirst = false;
    for (const Step& step : candidate.steps) {
      if (step.kind == StepKind::kMakeFolder && step.path == first) {
        seenFirst = true;
      }
      if (seenFirst && step.kind == StepKind::kWrite && step.content == second) {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(fails(history));
  const History shortest = ShrinkHistory(history, fails, 1000);
  ASSERT_EQ(shortest.steps.size(), 2u) << Describe(shortest);
  EXPECT_EQ(shortest.steps[0].path, first);
  EXPECT_EQ(shortest.steps[1].content, second);
  EXPECT_EQ(shortest.seed, history.seed);

  // A spent budget stops the shrinking with what it found so far, still failing.
  const History partial = ShrinkHistory(history, fails, 3);
  EXPECT_TRUE(fails(partial));
  EXPECT_LE(partial.steps.size(), history.steps.size());
}

}  // namespace
