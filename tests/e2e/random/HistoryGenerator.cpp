/*
 * Draws a random history from a seed: a starting tree that both clients synchronise, then a mix of
 * passes, edits, moves and selection changes. Steps enter the history through Add, which first
 * applies them to a model of the three sides, so that later draws can pick files and folders a
 * side should hold by then. The model only predicts: the runner passes over a step that does not
 * fit what it finds. Contents get their numbers from one counter, which also supplies names that
 * must be new. Races with a server delete draw from a second random engine.
 */
#include "HistoryGenerator.h"

#include <random>
#include <set>
#include <vector>

#include "TreeModel.h"
#include "WorkspaceTree.h"

namespace ZEVE2E {

namespace {

// Names a user gives: letter case, blanks, non-ASCII letters composed (NFC) and decomposed
// (NFD).
const char* const kStems[] = {
    "Report",
    "Notes 2",
    "notes  2",
    "Caf\xc3\xa9",
    "Mu\xcc\x88nchen",
    "a b c",
    "Budget Q3",
    "x",
    "\xe6\x97\xa5\xe6\x9c\xac",
    "Plan (draft)",
    "data.v2",
    "Photos",
};
// The empty extension lets a file take a name that folders use too. Adding or removing an entry in
// these tables changes what existing seeds draw, as PickOf takes the remainder by the table's
// length.
const char* const kExtensions[] = {"", ".txt", ".md", ".bin"};
// Names that equal one of the above but for letter case or Unicode normalisation. Two of them in
// one folder cannot both reach the server (its names are unique without regard to case) while a
// Linux disk holds both; see GeneratorOptions::twins.
const char* const kTwinStems[] = {"report", "REPORT", "photos", "Cafe\xcc\x81", "M\xc3\xbcnchen"};
const char* const kTwinExtensions[] = {".TXT", ".Md"};

// The size of one ordinary write in a hundred, and the least size of the extra files in the
// starting tree.
constexpr std::uint64_t kLargeSize = 3 * 1024 * 1024;

// Good for one history: a second call of Run would append another starting tree to the first
// result.
class Generator {
 public:
  Generator(std::uint64_t seed, const GeneratorOptions& options)
      : random_(seed), raceRandom_(seed ^ 0x5eed0fdeu), options_(options) {
    history_.seed = seed;
  }

  History Run() {
    StartingTree();
    // Counts draws, not recorded steps: a draw that becomes a delete race adds three steps.
    for (int i = 0; i < options_.steps; ++i) {
      const Step step = NextStep();
      // On true the race has already recorded its own version of this pass, so adding the step
      // again would run the pass twice.
      if (!DeleteRace(step)) {
        Add(step);
      }
    }
    return history_;
  }

 private:
  // The plain remainder depends only on the engine, while the standard distributions may differ
  // between libraries. `n` must not be 0.
  std::uint64_t Below(std::uint64_t n) { return random_() % n; }
  bool Chance(int percent) { return static_cast<int>(Below(100)) < percent; }
  template <typename T, std::size_t N>
  const T& PickOf(const T (&items)[N]) {
    return items[Below(N)];
  }

  // A step put into the history without the model seeing it would make later draws pick paths that
  // are gone or miss new ones.
  void Add(const Step& step) {
    model_.Apply(step);
    history_.steps.push_back(step);
  }

  std::string Join(const std::string& folder, const std::string& name) {
    // The root is the empty string, and a name in it gets no leading slash.
    return folder.empty() ? name : folder + "/" + name;
  }

  std::string FileName() {
    // Stem and extension roll for a twin separately, so with twins on, 36 in 100 file names have
    // at least one such part. With twins off neither roll uses up a number.
    return FolderName() +
           (options_.twins && Chance(20) ? PickOf(kTwinExtensions) : PickOf(kExtensions));
  }
  std::string FolderName() {
    return options_.twins && Chance(20) ? PickOf(kTwinStems) : PickOf(kStems);
  }

  // Of 100 writes about 12 are empty, 73 have 48 to 4047 bytes, 14 have 64 KiB to just under 320
  // KiB, and one is large. The least non-empty size, 48, holds the header of ContentBytes even for
  // a seed of 20 digits and a content number of 18.
  std::uint64_t Size() {
    const int roll = static_cast<int>(Below(100));
    if (roll < 12) {
      return 0;
    }
    if (roll < 85) {
      return 48 + Below(4000);
    }
    if (roll < 99) {
      return 64 * 1024 + Below(256 * 1024);
    }
    return kLargeSize;
  }

  // A folder of the side (the workspace root counts as one).
  std::string Folder(Actor actor) {
    if (Chance(25)) {
      return std::string();
    }
    return model_.AnyFolder(actor, random_);
  }

  // A path in one of the side's folders that the side does not hold yet (by the model).
  std::string NewPath(Actor actor, bool folder) {
    for (int attempt = 0; attempt < 8; ++attempt) {
      const std::string path = Join(Folder(actor), folder ? FolderName() : FileName());
      if (!model_.Of(actor).count(path)) {
        return path;
      }
    }
    // After eight taken names the counter gives one that no earlier step used, such as "n17", so
    // the search ends even in a crowded tree.
    return Join(Folder(actor), "n" + std::to_string(++content_));
  }

  Step Write(Actor actor, const std::string& path) {
    Step step;
    step.actor = actor;
    step.kind = StepKind::kWrite;
    step.path = path;
    // A new number even when the file exists, so an overwrite differs from what it replaces and
    // the runner can tell by MD5 which version survived.
    step.content = ++content_;
    step.size = Size();
    return step;
  }

  void StartingTree() {
    // The first passes make the installations and their workspaces.
    Add(Pass(Actor::kA, false));
    Add(Pass(Actor::kB, false));
    const int folders = 2 + static_cast<int>(Below(4));
    for (int i = 0; i < folders; ++i) {
      Step step;
      step.actor = Actor::kA;
      step.kind = StepKind::kMakeFolder;
      // Each folder is in the model before the next is drawn, so later ones can lie inside earlier
      // ones.
      step.path = NewPath(Actor::kA, true);
      Add(step);
    }
    const int files = 4 + static_cast<int>(Below(8));
    for (int i = 0; i < files; ++i) {
      Add(Write(Actor::kA, NewPath(Actor::kA, false)));
    }
    if (options_.largeFiles) {
      for (int i = 0; i < 2; ++i) {
        Step step = Write(Actor::kA, NewPath(Actor::kA, false));
        // Replaces the size drawn by Write with one from 3 MiB to just under 4 MiB.
        step.size = kLargeSize + Below(1024 * 1024);
        Add(step);
      }
    }
    // A goes first to send its tree up, so that B's pass can fetch it and both start the history
    // alike.
    Add(Pass(Actor::kA, false));
    Add(Pass(Actor::kB, false));
  }

  Step Pass(Actor client, bool faulty) {
    Step step;
    step.actor = client;
    step.kind = StepKind::kPass;
    // Without `faulty` no number is drawn and the pass stays plain, as the starting tree needs.
    if (faulty && options_.faults && Chance(35)) {
      static const char* const kPaths[] = {"/files",  "/folders",   "/xmlupload",
                                           "/status", "/workspace", ""};
      step.faultPath = PickOf(kPaths);
      switch (Below(6)) {
        case 0:
          step.fault = Fault::kDrop;
          step.faultArg = static_cast<std::int64_t>(Below(3000));
          break;
        case 1:
          step.fault = Fault::kStatus500;
          // At least one request, as a count of 0 would leave the fault with nothing to strike.
          step.faultArg = 1 + static_cast<std::int64_t>(Below(6));
          break;
        case 2:
          step.fault = Fault::kStatus502;
          step.faultArg = 1 + static_cast<std::int64_t>(Below(6));
          break;
        case 3:
          step.fault = Fault::kExpiredToken;
          // 0 expires the tokens before the pass, 1 while one of its requests is held.
          step.faultArg = static_cast<std::int64_t>(Below(2));
          break;
        case 4:
          step.fault = Fault::kTransferDead;
          // Takes the place of the path drawn above, since this fault concerns the status of an
          // upload batch.
          step.faultPath = "/status";
          step.faultArg = 1 + static_cast<std::int64_t>(Below(3));
          break;
        default:
          step.fault = Fault::kClockSkew;
          // Between 400 and 7599 seconds, ahead or behind.
          step.faultArg = (Chance(50) ? 1 : -1) * (400 + static_cast<std::int64_t>(Below(7200)));
          break;
      }
    }
    if (faulty && Chance(12)) {
      // The user goes on working while the pass runs: the pass must not lose that write.
      static const char* const kEditPaths[] = {"/a2", "/workspace", "/files", "/folders",
                                               "/xmlupload"};
      step.path = model_.AnyFile(client, random_);
      // With no file to write to, the path stays empty and the pass may still be given a kill.
      if (!step.path.empty()) {
        step.editAt = PickOf(kEditPaths);
        step.content = ++content_;
        step.size = 48 + Below(4000);
        // Leaves before the kill is drawn: the runner makes no write during a pass it kills.
        return step;
      }
    }
    if (faulty && options_.kills && Chance(15)) {
      static const char* const kKillPaths[] = {"/files",  "/folders",   "/xmlupload",
                                               "/status", "/workspace", "/users"};
      step.kill = true;
      step.killPath = PickOf(kKillPaths);
    }
    return step;
  }

  // Now and then a plain pass of a client becomes a race with a server delete: the server
  // deletes a file the client holds, the client's user makes a folder, and writes to the file
  // while the pass creates that folder on the server, which is after the pass has read the disk
  // and before it carries the delete out. The pass must keep the write. Drawn from a stream of
  // its own, so that the other steps of a seed stay as they were.
  bool DeleteRace(Step pass) {
    // The draw stands last, so only passes that could become a race use up a number of the second
    // engine.
    if (!options_.deleteRaces || pass.kind != StepKind::kPass || pass.kill ||
        !pass.editAt.empty() || raceRandom_() % 6 != 0) {
      return false;
    }
    std::vector<std::string> shared;
    for (const auto& [path, folder] : model_.Of(pass.actor)) {
      const auto there = model_.Of(Actor::kServer).find(path);
      // Only a file on both sides will do: the server must have it to delete, and the client must
      // have it to write to.
      if (!folder && there != model_.Of(Actor::kServer).end() && !there->second) {
        shared.push_back(path);
      }
    }
    if (shared.empty()) {
      return false;
    }
    Step remove;
    remove.actor = Actor::kServer;
    remove.kind = StepKind::kDelete;
    remove.path = shared[raceRandom_() % shared.size()];
    Add(remove);
    Step folder;
    folder.actor = pass.actor;
    folder.kind = StepKind::kMakeFolder;
    // Placed in the root, so its parent is there, and named by the counter, so the pass has a
    // folder to create. If the last number was 11, this is "race 12" and the write below gets
    // content 13.
    folder.path = "race " + std::to_string(++content_);
    Add(folder);
    // A fault could end the pass before it reaches the delete, and a token expiring under way
    // would make the runner skip the write.
    pass.fault = Fault::kNone;
    pass.faultPath.clear();
    pass.faultArg = 0;
    pass.path = remove.path;
    pass.editAt = "/folders";
    // Creating the folder is a POST; requests with other methods below this path must not set off
    // the write too early.
    pass.editMethod = "POST";
    pass.content = ++content_;
    pass.size = 48 + raceRandom_() % 4000;
    Add(pass);
    return true;
  }

  Step NextStep() {
    const int roll = static_cast<int>(Below(100));
    if (roll < 28) {
      return Pass(Chance(50) ? Actor::kA : Actor::kB, true);
    }
    const int sideRoll = static_cast<int>(Below(100));
    // Of the steps that are no drawn pass, 40 in 100 fall to each client and 20 to the server.
    const Actor actor = sideRoll < 40 ? Actor::kA : sideRoll < 80 ? Actor::kB : Actor::kServer;
    Step step;
    step.actor = actor;
    const std::string file = model_.AnyFile(actor, random_);
    const std::string folder = model_.AnyFolder(actor, random_);
    // The ranges below are tried in order, and one whose item is missing hands over to the next
    // that fits: a 30 on a side without files makes a folder instead of an overwrite.
    const int what = static_cast<int>(Below(100));
    // Past this point the side has a file or a folder, which the delete, rename and move below
    // rely on to find a path.
    if (what < 22 || (file.empty() && folder.empty())) {
      return Write(actor, NewPath(actor, false));
    }
    if (what < 40 && !file.empty()) {
      return Write(actor, file);
    }
    if (what < 45 && !file.empty()) {
      step.kind = StepKind::kTruncate;
      step.path = file;
      return step;
    }
    if (what < 50) {
      step.kind = StepKind::kMakeFolder;
      step.path = NewPath(actor, true);
      return step;
    }
    if (what < 62) {
      step.kind = StepKind::kDelete;
      step.path = (Chance(70) && !file.empty()) || folder.empty() ? file : folder;
      return step;
    }
    if (what < 74) {
      step.kind = StepKind::kRename;
      step.path = Chance(65) && !file.empty() ? file : folder;
      // The roll chose a folder but there is none, so the file takes its place.
      if (step.path.empty()) {
        step.path = file;
      }
      const auto slash = step.path.rfind('/');
      const std::string parent = slash == std::string::npos ? "" : step.path.substr(0, slash);
      // The new name may be taken already; only the unchanged name is ruled out here.
      do {
        step.to = Join(parent, Chance(50) ? FileName() : FolderName());
      } while (step.to == step.path);
      return step;
    }
    if (what < 84) {
      step.kind = StepKind::kMove;
      step.path = Chance(65) && !file.empty() ? file : folder;
      if (step.path.empty()) {
        step.path = file;
      }
      const auto slash = step.path.rfind('/');
      const std::string name = slash == std::string::npos ? step.path : step.path.substr(slash + 1);
      const std::string parent = slash == std::string::npos ? "" : step.path.substr(0, slash);
      for (int attempt = 0; attempt < 8 && (step.to.empty() || step.to == step.path); ++attempt) {
        const std::string folder = Folder(actor);
        // The present folder would make it no move, and a folder cannot go into itself or below:
        // "x" must not land in "x/Photos".
        if (folder != parent && !IsAtOrBelow(folder, step.path)) {
          step.to = Join(folder, name);
        }
      }
      // A side with nothing but files in its root has nowhere to move them, and gets a new file
      // instead.
      if (step.to.empty()) {
        return Write(actor, NewPath(actor, false));
      }
      return step;
    }
    if (what < 88 && !file.empty()) {
      step.kind = StepKind::kFileToFolder;
      step.path = file;
      // The new folder gets a file at once: "x.txt" becomes a folder holding, say,
      // "x.txt/Report.md".
      step.to = Join(file, FileName());
      step.content = ++content_;
      step.size = 48 + Below(2000);
      return step;
    }
    if (what < 92 && !folder.empty()) {
      step.kind = StepKind::kFolderToFile;
      step.path = folder;
      step.content = ++content_;
      step.size = 48 + Below(2000);
      return step;
    }
    // The server has no selection of folders, so its steps fall through to the write at the end.
    if (actor != Actor::kServer) {
      const std::set<std::string>& deselected = model_.Deselected(actor);
      if (!deselected.empty() && Chance(60)) {
        step.kind = StepKind::kReselect;
        // The set is sorted, so the same draw picks the same folder in a replay.
        step.path = *std::next(deselected.begin(), static_cast<long>(Below(deselected.size())));
        return step;
      }
      if (!folder.empty()) {
        step.kind = StepKind::kDeselect;
        step.path = folder;
        return step;
      }
    }
    return Write(actor, NewPath(actor, false));
  }

  std::mt19937_64 random_;
  std::mt19937_64 raceRandom_;
  GeneratorOptions options_;
  History history_;
  TreeModel model_;
  // The last number given out. The first is 1, which leaves 0 to the empty content the runner
  // writes for a truncation.
  std::uint64_t content_ = 0;
};

}  // namespace

History GenerateHistory(std::uint64_t seed, const GeneratorOptions& options) {
  return Generator(seed, options).Run();
}

}  // namespace ZEVE2E
