#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/TextUtils.h"
#include "localmodel/hierarchy/IFolderHierarchy.h"

namespace ZEVTest {

// The folder of a hierarchy at a path of names below its top folder ("" for
// the top folder itself); a name not found fails the test.
inline ZEV::FolderInformation FolderAtPath(ZEV::IFolderHierarchy& hierarchy,
                                           const std::string& relative) {
  ZEV::FolderInformation folder = hierarchy.GetTopLevelFolder();
  std::string rest = relative;
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const std::string name = rest.substr(0, slash);
    rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
    std::vector<ZEV::FolderInformation> children;
    hierarchy.GetSubfolders(folder, children);
    bool found = false;
    for (const ZEV::FolderInformation& child : children) {
      if (ZEV::WideToUTF8(child.GetFolderName()) == name) {
        folder = child;
        found = true;
      }
    }
    EXPECT_TRUE(found) << relative;
  }
  return folder;
}

}  // namespace ZEVTest
