#pragma once

#include <map>
#include <optional>
#include <string>

namespace ZEVTest {

// Points HOME and the XDG_* folders at a fresh temporary folder for its
// lifetime, so no test reads or writes the real user's files. The previous
// values come back and the folder is removed on destruction.
// Not thread-safe: make and drop it on the test's main thread only.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // The temporary home folder (also $HOME while this object lives).
  const std::string& Path() const { return path_; }
  // A path below the home folder; nothing is created.
  std::string Sub(const std::string& relative) const;

 private:
  std::string path_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Makes a fresh temporary folder (outside any TempHome) and removes it with
// everything below on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string Sub(const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace ZEVTest
