#pragma once

// Folder record trees written as text, and the node tree's states read back as text, so that
// a test row shows a whole tree on one line.
//
// A folder is its name, "+" (selected) or "-" (not), optionally "!" (holds local-only
// content) and ":bytes" (its own size), then optionally its subfolders in parentheses:
//   "W+ (A+ (a1- a2-) B-:2048)"
// The first folder is the workspace root.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cctype>
#include <sstream>
#include <string>

#include "foundation/TextUtils.h"
#include "serverapi/localview/SyncSelectFolderInfo.h"
#include "windows/selectivesync/SelectiveSyncTreeNodeData.h"

namespace ZEVTest {

class FolderTreeParser {
 public:
  explicit FolderTreeParser(std::string text) : text_(std::move(text)) {}

  boost::shared_ptr<ZEV::SyncSelectFolderInfo> Parse() {
    auto root = Folder(L"");
    root->SetIsRoot(true);
    return root;
  }

 private:
  void Blanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) {
      ++at_;
    }
  }
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  boost::shared_ptr<ZEV::SyncSelectFolderInfo> Folder(const std::wstring& parentPath) {
    Blanks();
    std::string name;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) ||
                                  text_[at_] == '_' || text_[at_] == '.')) {
      name += text_[at_++];
    }
    EXPECT_FALSE(name.empty()) << "folder name expected at " << at_ << " in " << text_;
    const bool synced = Take('+');
    if (!synced) {
      EXPECT_TRUE(Take('-')) << "+ or - expected after " << name;
    }
    const bool local = Take('!');
    long long bytes = 0;
    if (Take(':')) {
      std::size_t used = 0;
      bytes = std::stoll(text_.substr(at_), &used);
      at_ += used;
    }
    const std::wstring wideName = ZEV::UTF8ToWide(name);
    auto folder = boost::make_shared<ZEV::SyncSelectFolderInfo>(
        wideName, parentPath, synced, false, false, false, local, bytes, L"id-" + wideName);
    if (Take('(')) {
      while (!Take(')')) {
        folder->AddChild(Folder(parentPath + L"/" + wideName));
        if (at_ >= text_.size()) {
          ADD_FAILURE() << "unclosed ( in " << text_;
          break;
        }
      }
    }
    return folder;
  }

  std::string text_;
  std::size_t at_ = 0;
};

inline boost::shared_ptr<ZEV::SyncSelectFolderInfo> FolderTree(const std::string& text) {
  return FolderTreeParser(text).Parse();
}

// Pre-order "name=state" with "+" or "-" for the record's selection: "W=-1+ A=0-".
inline void AppendStates(const ZEV::SelectiveSyncTreeNodeData& node, std::ostringstream& out) {
  if (out.tellp() > 0) {
    out << ' ';
  }
  out << ZEV::WideToUTF8(node.name()) << '=' << node.selected()
      << (node.data()->IsSynced() ? '+' : '-');
  for (const auto& child : node.children()) {
    AppendStates(*child, out);
  }
}

inline std::string States(const ZEV::SelectiveSyncTreeNodeData& node) {
  std::ostringstream out;
  AppendStates(node, out);
  return out.str();
}

// Pre-order "name+" or "name-" of the records alone.
inline void AppendRecords(const ZEV::SyncSelectFolderInfo& record, std::ostringstream& out) {
  if (out.tellp() > 0) {
    out << ' ';
  }
  out << ZEV::WideToUTF8(record.FolderName()) << (record.IsSynced() ? '+' : '-');
  for (const auto& child : const_cast<ZEV::SyncSelectFolderInfo&>(record).Children()) {
    AppendRecords(*child, out);
  }
}

inline std::string Records(const ZEV::SyncSelectFolderInfo& record) {
  std::ostringstream out;
  AppendRecords(record, out);
  return out.str();
}

}  // namespace ZEVTest
