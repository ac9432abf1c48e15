// The local reconciliation (LocalFileHierarchy::Update) over generated
// workspaces of 10,000 files in 1,000 folders and 100,000 files in 10,000
// folders, with nothing changed and with 1% of the files changed, beside a
// plain find-style stat walk of the same tree in the same run.
//
// Google Benchmark reports each run; at the end the program prints one table
// with the minimum, median and maximum wall time of every row. Select sizes
// with the usual filter, e.g. --benchmark_filter=10k.
//
// With --peak-rss the program instead prints the peak resident memory of a
// process that opens the databases of an existing workspace of 100,000 files
// and reconciles it: once with nothing changed, once with 1% changed. A child
// process makes the tree and its first pass, so their memory is not counted
// there; the child's own peak and the time of that first pass are printed
// before.
//
// Runs in a private temporary home (HOME and XDG_* point into it), so it
// neither reads nor writes the user's settings or workspace.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchStatistics.h"
#include "foundation/TextUtils.h"
#include "localmodel/hierarchy/LocalFileHierarchy.h"

namespace {

constexpr int kSubfoldersEach = 9;
constexpr int kFilesPerFolder = 10;

// One generated workspace: `topFolders` folders in the root, each with
// kSubfoldersEach subfolders, and kFilesPerFolder files in every folder.
class Workspace {
 public:
  // generate false: the tree and its databases exist already.
  Workspace(const std::string& home, const std::string& label, int topFolders, bool generate = true)
      : label_(label),
        topFolders_(topFolders),
        files_(topFolders * (1 + kSubfoldersEach) * kFilesPerFolder),
        root_(home + "/Tarnwick-" + label) {
    if (generate) {
      Generate();
    }
    hierarchy_ = std::make_unique<ZEV::LocalFileHierarchy>(
        ZEV::UTF8ToWide(root_), ZEV::UTF8ToWide(home + "/lwv-" + label + ".db"),
        ZEV::UTF8ToWide(home + "/syncid-" + label + ".db"), std::wstring(), false);
    if (generate) {
      // The first pass records everything; the benchmarks measure later passes.
      const auto start = std::chrono::steady_clock::now();
      hierarchy_->Update(nullptr, false);
      firstPassSeconds_ =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }

  const std::string& Label() const { return label_; }
  const std::string& Root() const { return root_; }
  int Files() const { return files_; }
  // The wall time of the pass that recorded a generated tree; 0 otherwise.
  double FirstPassSeconds() const { return firstPassSeconds_; }
  ZEV::LocalFileHierarchy& Hierarchy() { return *hierarchy_; }

  // Every hundredth file gets new content of a new size.
  void ChangeOnePercent() {
    const int round = ++changeRound_;
    for (int i = round % 100; i < files_; i += 100) {
      WriteFile(FilePath(i), std::string(static_cast<size_t>(round), 'x'));
    }
  }

 private:
  static void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }

  std::string FilePath(int index) const {
    // Files are spread over the folders in the order the generator made them.
    const int folder = index / kFilesPerFolder;
    const int top = folder % topFolders_;
    const int sub = folder / topFolders_;  // 0: the top folder itself
    std::string path = root_ + "/top" + std::to_string(top);
    if (sub > 0) {
      path += "/sub" + std::to_string(sub);
    }
    return path + "/file" + std::to_string(index % kFilesPerFolder) + ".txt";
  }

  void Generate() {
    ::mkdir(root_.c_str(), 0755);
    for (int top = 0; top < topFolders_; ++top) {
      const std::string topPath = root_ + "/top" + std::to_string(top);
      ::mkdir(topPath.c_str(), 0755);
      for (int sub = 1; sub <= kSubfoldersEach; ++sub) {
        ::mkdir((topPath + "/sub" + std::to_string(sub)).c_str(), 0755);
      }
    }
    for (int i = 0; i < files_; ++i) {
      WriteFile(FilePath(i), "content of file " + std::to_string(i));
    }
  }

  std::string label_;
  int topFolders_;
  int files_;
  std::string root_;
  std::unique_ptr<ZEV::LocalFileHierarchy> hierarchy_;
  int changeRound_ = 0;
  double firstPassSeconds_ = 0;
};

std::string g_home;
std::map<std::string, std::unique_ptr<Workspace>> g_workspaces;
// Wall times in seconds, by table row and column.
std::map<std::pair<std::string, std::string>, std::vector<double>> g_samples;
std::vector<std::string> g_rowOrder;

// Made on first use, so that a filtered run generates only what it measures.
Workspace& WorkspaceOf(int topFolders) {
  const std::string label =
      std::to_string(topFolders * (1 + kSubfoldersEach) * kFilesPerFolder / 1000) + "k";
  std::unique_ptr<Workspace>& workspace = g_workspaces[label];
  if (!workspace) {
    workspace = std::make_unique<Workspace>(g_home, label, topFolders);
  }
  return *workspace;
}

long StatWalk(const std::string& folder) {
  long files = 0;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    return 0;
  }
  while (struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    const std::string path = folder + "/" + name;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      files += StatWalk(path);
    } else {
      ++files;
    }
  }
  ::closedir(dir);
  return files;
}

void Record(const std::string& row, const std::string& column, double seconds) {
  if (std::find(g_rowOrder.begin(), g_rowOrder.end(), row) == g_rowOrder.end()) {
    g_rowOrder.push_back(row);
  }
  g_samples[{row, column}].push_back(seconds);
}

template <class Work>
void Measure(benchmark::State& state, const Workspace& workspace, const std::string& row,
             const std::string& column, Work work) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    Record(row, column, elapsed.count());
  }
  state.counters["files/s"] = benchmark::Counter(
      static_cast<double>(workspace.Files()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void BM_StatWalk(benchmark::State& state) {
  Workspace& workspace = WorkspaceOf(static_cast<int>(state.range(0)));
  Measure(state, workspace, workspace.Label() + " files, nothing changed", "stat walk",
          [&] { benchmark::DoNotOptimize(StatWalk(workspace.Root())); });
}

void BM_UpdateUnchanged(benchmark::State& state) {
  Workspace& workspace = WorkspaceOf(static_cast<int>(state.range(0)));
  Measure(state, workspace, workspace.Label() + " files, nothing changed", "Update",
          [&] { workspace.Hierarchy().Update(nullptr, false); });
}

void BM_UpdateOnePercentChanged(benchmark::State& state) {
  Workspace& workspace = WorkspaceOf(static_cast<int>(state.range(0)));
  // The change is made before the clock starts; the pass that records it is
  // what is measured.
  for (auto _ : state) {
    state.PauseTiming();
    workspace.ChangeOnePercent();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    workspace.Hierarchy().Update(nullptr, false);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    Record(workspace.Label() + " files, 1% changed", "Update", elapsed.count());
  }
  state.counters["files/s"] = benchmark::Counter(
      static_cast<double>(workspace.Files()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

std::string Cell(const std::string& row, const std::string& column) {
  const auto found = g_samples.find({row, column});
  if (found == g_samples.end() || found->second.empty()) {
    return "—";
  }
  char text[96];
  std::snprintf(text, sizeof text, "%.4f / %.4f / %.4f s (n=%zu)",
                ZEVBench::Percentile(found->second, 0.0), ZEVBench::Percentile(found->second, 0.5),
                ZEVBench::Percentile(found->second, 1.0), found->second.size());
  return text;
}

void PrintTable() {
  std::printf(
      "\n| work | local Update (min / median / max) | plain stat walk (min / median / max) |\n");
  std::printf("|---|---|---|\n");
  for (const std::string& row : g_rowOrder) {
    std::printf("| %s | %s | %s |\n", row.c_str(), Cell(row, "Update").c_str(),
                Cell(row, "stat walk").c_str());
  }
}

// Both sizes; each benchmark is one pass per repetition.
constexpr int kTop10k = 100;    // 100 + 900 folders, 10,000 files
constexpr int kTop100k = 1000;  // 1,000 + 9,000 folders, 100,000 files

BENCHMARK(BM_StatWalk)
    ->Name("10k/StatWalk")
    ->Arg(kTop10k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7);
BENCHMARK(BM_UpdateUnchanged)
    ->Name("10k/UpdateUnchanged")
    ->Arg(kTop10k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7);
BENCHMARK(BM_UpdateOnePercentChanged)
    ->Name("10k/UpdateOnePercentChanged")
    ->Arg(kTop10k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7);
BENCHMARK(BM_StatWalk)
    ->Name("100k/StatWalk")
    ->Arg(kTop100k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_UpdateUnchanged)
    ->Name("100k/UpdateUnchanged")
    ->Arg(kTop100k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(BM_UpdateOnePercentChanged)
    ->Name("100k/UpdateOnePercentChanged")
    ->Arg(kTop100k)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

long PeakResidentKilobytes() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int MeasurePeakRss() {
  const pid_t child = ::fork();
  if (child == 0) {
    {
      const Workspace workspace(g_home, "100k", kTop100k);
      std::printf("first pass over a new workspace of 100k files: %.2f s\n",
                  workspace.FirstPassSeconds());
      std::fflush(stdout);
    }
    ::_exit(0);
  }
  int status = 0;
  struct rusage childUsage {};
  if (child < 0 || ::wait4(child, &status, 0, &childUsage) != child || status != 0) {
    std::fprintf(stderr, "making the workspace failed\n");
    return 1;
  }
  // The process that made the databases, with the tree, and recorded it all.
  std::printf(
      "peak resident memory, 100k files: %ld kB in the process that made the tree and "
      "its first pass\n",
      childUsage.ru_maxrss);
  const long before = PeakResidentKilobytes();
  Workspace workspace(g_home, "100k", kTop100k, false);
  workspace.Hierarchy().Update(nullptr, false);
  const long unchanged = PeakResidentKilobytes();
  workspace.ChangeOnePercent();
  workspace.Hierarchy().Update(nullptr, false);
  std::printf(
      "peak resident memory, 100k files: %ld kB before the hierarchy, %ld kB after a pass "
      "with nothing changed, %ld kB after a pass with 1%% changed\n",
      before, unchanged, PeakResidentKilobytes());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/tarnwick-bench-XXXXXX";
  const char* home = ::mkdtemp(pattern);
  if (home == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  g_home = home;
  ::setenv("HOME", home, 1);
  for (const char* variable :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    const std::string folder = g_home + "/" + variable;
    ::mkdir(folder.c_str(), 0700);
    ::setenv(variable, folder.c_str(), 1);
  }

  int result = 0;
  if (argc > 1 && std::string(argv[1]) == "--peak-rss") {
    result = MeasurePeakRss();
  } else {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
  }

  g_workspaces.clear();
  const std::string remove = "rm -rf '" + g_home + "'";
  return std::system(remove.c_str()) == 0 ? result : 1;
}
