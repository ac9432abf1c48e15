// ctest-label: unit
// Which client paths count as inside the workspace folder, and as what relative path.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "agent/WorkspaceRelativePath.h"

namespace {

using ZEV::WorkspaceRelativePath;

TEST(WorkspaceRelativePath, InsideOnlyAtOrBelowTheFolderReadLexically) {
  const std::string root = "/home/u/Tarnwick";
  const std::optional<std::string> outside;
  const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
      {root, ""},
      {root + "/", ""},
      {root + "/.", ""},
      {root + "/Docs/a.txt", "Docs/a.txt"},
      {root + "//Docs/./a.txt", "Docs/a.txt"},
      {root + "/a/../b", "b"},
      {root + "/a/../../Tarnwick/c", "c"},
      {root + "/..", outside},
      {root + "/../Tarnwick2/x", outside},
      {root + "2/x", outside},
      {root + "2", outside},
      {"/home/u/tarnwick/a", outside},
      {"/HOME/U/TARNWICK", outside},
      {"/mnt/x/home/u/Tarnwick/a", outside},
      {"/home/u", outside},
      {"home/u/Tarnwick/a", outside},
      {"", outside},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(WorkspaceRelativePath::Of(root, row.first), row.second) << row.first;
  }
  // The folder as configured may itself carry a trailing "/" or a "." step.
  EXPECT_EQ(WorkspaceRelativePath::Of(root + "/", root + "/a"), "a");
  EXPECT_EQ(WorkspaceRelativePath::Of("/home/u/./Tarnwick", root + "/a"), "a");
  EXPECT_EQ(WorkspaceRelativePath::Of("", root + "/a"), outside);
}

}  // namespace
