// The local reconciliation (LocalFileHierarchy::Update) over a generated
// workspace of 10,000 files in 1,000 folders, with nothing changed and with
// 1% of the files changed, beside a plain find-style stat walk of the same
// tree. Each reports files per second.
//
// Runs in a private temporary home (HOME and XDG_* point into it), so it
// neither reads nor writes the user's settings or workspace.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/TextUtils.h"
#include "localmodel/LocalFileHierarchy.h"

namespace {

constexpr int kTopFolders = 100;
constexpr int kSubfoldersEach = 9;  // 100 + 900 = 1,000 folders
constexpr int kFilesPerFolder = 10;  // 10,000 files
constexpr int kFiles = (kTopFolders + kTopFolders * kSubfoldersEach) * kFilesPerFolder;

struct Workspace {
  std::string home;
  std::string root;
  std::unique_ptr<ZEV::LocalFileHierarchy> hierarchy;
  int changeRound = 0;
};

Workspace* g_workspace = nullptr;

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string FilePath(const std::string& root, int index) {
  // Files are spread over the folders in the order the generator made them.
  const int folder = index / kFilesPerFolder;
  const int top = folder % kTopFolders;
  const int sub = folder / kTopFolders;  // 0: the top folder itself
  std::string path = root + "/top" + std::to_string(top);
  if (sub > 0) {
    path += "/sub" + std::to_string(sub);
  }
  return path + "/file" + std::to_string(index % kFilesPerFolder) + ".txt";
}

void Generate(const std::string& root) {
  ::mkdir(root.c_str(), 0755);
  for (int top = 0; top < kTopFolders; ++top) {
    const std::string topPath = root + "/top" + std::to_string(top);
    ::mkdir(topPath.c_str(), 0755);
    for (int sub = 1; sub <= kSubfoldersEach; ++sub) {
      ::mkdir((topPath + "/sub" + std::to_string(sub)).c_str(), 0755);
    }
  }
  for (int i = 0; i < kFiles; ++i) {
    WriteFile(FilePath(root, i), "content of file " + std::to_string(i));
  }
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

void ReportFiles(benchmark::State& state) {
  state.counters["files/s"] =
      benchmark::Counter(static_cast<double>(kFiles) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_StatWalk(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(StatWalk(g_workspace->root));
  }
  ReportFiles(state);
}

void BM_UpdateUnchanged(benchmark::State& state) {
  for (auto _ : state) {
    g_workspace->hierarchy->Update(nullptr, false);
  }
  ReportFiles(state);
}

void BM_UpdateOnePercentChanged(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Every hundredth file gets new content of a new size.
    const int round = ++g_workspace->changeRound;
    for (int i = round % 100; i < kFiles; i += 100) {
      WriteFile(FilePath(g_workspace->root, i), std::string(static_cast<size_t>(round), 'x'));
    }
    state.ResumeTiming();
    g_workspace->hierarchy->Update(nullptr, false);
  }
  ReportFiles(state);
}

BENCHMARK(BM_StatWalk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UpdateUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UpdateOnePercentChanged)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/tarnwick-bench-XXXXXX";
  const char* home = ::mkdtemp(pattern);
  if (home == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  Workspace workspace;
  workspace.home = home;
  ::setenv("HOME", home, 1);
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                               "XDG_STATE_HOME"}) {
    const std::string folder = workspace.home + "/" + variable;
    ::mkdir(folder.c_str(), 0700);
    ::setenv(variable, folder.c_str(), 1);
  }
  workspace.root = workspace.home + "/Tarnwick";
  Generate(workspace.root);
  workspace.hierarchy = std::make_unique<ZEV::LocalFileHierarchy>(
      ZEV::UTF8ToWide(workspace.root), ZEV::UTF8ToWide(workspace.home + "/lwv.db"),
      ZEV::UTF8ToWide(workspace.home + "/syncid.db"), std::wstring(), false);
  // The first pass records everything; the benchmarks measure later passes.
  workspace.hierarchy->Update(nullptr, false);
  g_workspace = &workspace;

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  workspace.hierarchy.reset();
  const std::string remove = "rm -rf '" + workspace.home + "'";
  return std::system(remove.c_str()) == 0 ? 0 : 1;
}
