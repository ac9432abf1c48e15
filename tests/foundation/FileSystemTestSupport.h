#pragma once

// Small helpers for the file system layer's tests: real files in a temporary
// folder, a child process for work that changes process-wide state (resource
// limits, user ID), and a tiny tmpfs where the machine allows mounting one.

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/TextUtils.h"
#include "support/FileContents.h"

namespace FSTest {

inline std::wstring W(const std::string& utf8) { return ZEV::UTF8ToWide(utf8); }

using ZEVTest::ReadFile;
using ZEVTest::WriteFile;

inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

inline bool IsWritableByOwner(const std::string& path) { return (ModeOf(path) & S_IWUSR) != 0; }

// Names in a folder other than the given one, e.g. left-over temporary files.
inline int CountEntries(const std::string& folder) {
  int count = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(folder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

constexpr uid_t kNobody = 65534;

inline void ChownTree(const std::string& path, uid_t uid) {
  ::lchown(path.c_str(), uid, uid);
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(path, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    ::lchown(it->path().c_str(), uid, uid);
  }
}

// Runs `body` in a forked child and answers whether it returned true. With
// `unprivileged`, a superuser child first becomes "nobody", so that
// permission bits bind it as they bind a user; the files it touches must
// then belong to nobody (ChownTree).
inline bool RunInChild(const std::function<bool()>& body, bool unprivileged = false) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (unprivileged && ::geteuid() == 0) {
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        ::_exit(3);
      }
    }
    bool ok = false;
    try {
      ok = body();
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A tmpfs of the given size mounted on a fresh folder below `parent`, where
// the process may mount (it needs CAP_SYS_ADMIN); Mounted() says whether it
// worked.
class SmallTmpfs {
 public:
  SmallTmpfs(const std::string& parent, const std::string& size) : path_(parent + "/tmpfs") {
    std::filesystem::create_directory(path_);
    const std::string options = "size=" + size + ",mode=0755";
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) {
      ::umount2(path_.c_str(), MNT_DETACH);
    }
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

}  // namespace FSTest
