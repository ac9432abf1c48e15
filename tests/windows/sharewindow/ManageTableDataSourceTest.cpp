// The participant tables' model over a participant list read from a folder answer.

#include <gtest/gtest.h>

#include "windows/share/SharedUsersList.h"
#include "windows/sharewindow/ManageTableDataSource.h"
#include "windows/sharewindow/ShareWindowTestSupport.h"

namespace {

using ZEV::ManageTableDataSource;

const std::vector<ZEVTest::Participant> kRows = {
    {"ann@x.org", "ACCEPTED", true, "a1", "Ann"},      {"bob@x.org", "INVITED", false, "a2", "Bob"},
    {"cy@x.org", "DECLINED", false, "a3", ""},         {"dee@x.org", "SUSPENDED", true, "a4", ""},
    {"own@x.org", "ACCEPTED", false, "owner", "Olga"},
};

// Reads through objectValue, the same lookup by identifier for each row, and turns each value into
// text, so a cell without a value comes back as "".
std::vector<std::string> Column(const ManageTableDataSource& table, const char* identifier) {
  std::vector<std::string> values;
  for (int row = 0; row < table.rowCount(); ++row) {
    values.push_back(table.objectValue(identifier, row).toString().toStdString());
  }
  return values;
}

TEST(ManageTableDataSource, ShowsEachColumnByIdentifier) {
  ManageTableDataSource table(ZEVTest::Participants(true, kRows));
  EXPECT_EQ(Column(table, "Email"), (std::vector<std::string>{"ann@x.org", "bob@x.org", "cy@x.org",
                                                              "dee@x.org", "own@x.org"}));
  EXPECT_EQ(
      Column(table, "Permission"),
      (std::vector<std::string>{"View, modify", "View", "View", "View, modify", "View, modify"}));
  // An unknown status shows an empty cell.
  EXPECT_EQ(Column(table, "Status"),
            (std::vector<std::string>{"Accepted", "Invited", "Declined", "", "Owner"}));
  EXPECT_EQ(Column(table, "Remove"), (std::vector<std::string>{"0", "0", "0", "0", "0"}));
  // "Size" names no column here: the lookup gives an empty value for each row and does not fail.
  EXPECT_EQ(Column(table, "Size"), (std::vector<std::string>{"", "", "", "", ""}));
  EXPECT_EQ(table.index(0, ManageTableDataSource::kEmail)
                .data(ManageTableDataSource::kLinkRole)
                .toString()
                .toStdString(),
            "mailto:ann@x.org");
  // bob and cy have canWrite false, which is enough for the list to count as having read-only
  // users.
  EXPECT_TRUE(table.anyReadOnlyUsers());
}

TEST(ManageTableDataSource, OnlyAnOwnersListTakesEdits) {
  for (const bool owner : {true, false}) {
    SCOPED_TRACE(owner ? "owner" : "not owner");
    // The test keeps its own pointer to the list the table edits, so it can check the users
    // themselves and not just what the table reports.
    const auto users = ZEVTest::Participants(owner, kRows);
    ManageTableDataSource table(users);
    const QModelIndex permission = table.index(1, ManageTableDataSource::kPermission);
    const QModelIndex remove = table.index(0, ManageTableDataSource::kRemove);
    EXPECT_EQ(table.flags(permission).testFlag(Qt::ItemIsEditable), owner);
    EXPECT_EQ(table.flags(remove).testFlag(Qt::ItemIsUserCheckable), owner);
    EXPECT_EQ(table.setData(permission, "View, modify", Qt::EditRole), owner);
    EXPECT_EQ(table.setData(remove, Qt::Checked, Qt::CheckStateRole), owner);
    // Email and Status refuse edits even in an owner's list, so both results are false in both
    // passes.
    EXPECT_FALSE(table.setObjectValue("x", "Email", 0));
    EXPECT_FALSE(table.setObjectValue("x", "Status", 0));
    // The edits reach the list the share manager sends, marked as changed.
    EXPECT_EQ(users->User(1).CanWrite(), owner);
    EXPECT_EQ(users->User(1).IsUserUpdated(), owner);
    EXPECT_EQ(users->User(0).Remove(), owner);
    EXPECT_EQ(users->User(0).Email(), L"ann@x.org");
  }
}

TEST(ManageTableDataSource, AnyPermissionTextOtherThanModifyGivesRead) {
  const auto users = ZEVTest::Participants(true, kRows);
  ManageTableDataSource table(users);
  // The text is matched exactly: "view, modify" differs from "View, modify" only in its first
  // letter and still gives read. Row 0 starts with write, so the first pass is a real change.
  for (const char* value : {"View", "view, modify", ""}) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(table.setObjectValue(value, "Permission", 0));
    EXPECT_FALSE(users->User(0).CanWrite());
    EXPECT_TRUE(users->User(0).IsUserUpdated());
  }
  // Setting the mark and clearing it again must leave the user in the list; a mark that could only
  // be set would fail here.
  ASSERT_TRUE(table.setObjectValue(1, "Remove", 2));
  ASSERT_TRUE(table.setObjectValue(0, "Remove", 2));
  EXPECT_FALSE(users->User(2).Remove());
}

}  // namespace
