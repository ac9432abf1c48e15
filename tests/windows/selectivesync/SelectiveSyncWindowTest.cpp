// The folder-choice window offscreen with a host that records its reports: the layout of each
// state, the size label, clicks through the outline's model, confirming and closing, and a
// window without folders.

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <string>
#include <vector>

#include "agent/AgentTestSupport.h"
#include "windows/selectivesync/FolderTreeText.h"
#include "windows/selectivesync/ISelectiveSyncWindowHost.h"
#include "windows/selectivesync/SelectiveSyncTreeModel.h"
#include "windows/selectivesync/SelectiveSyncWindowController.h"

namespace {

using ZEV::SelectiveSyncWindowController;

// Reports are kept in order as text, so comparing the whole list also catches a missing or
// repeated report.
class RecordingHost : public ZEV::ISelectiveSyncWindowHost {
 public:
  void SelectFolderToSyncClosed(bool confirmed) override {
    reports.push_back(confirmed ? "confirmed" : "closed");
  }
  void ConnectionErrorEnd() override { reports.push_back("connection-error"); }
  std::vector<std::string> reports;
};

class SelectiveSyncWindowTest : public ::testing::Test {
 protected:
  // Clicks the check box of the row at path (row numbers from the top) as the outline does.
  bool Click(const std::vector<int>& path) {
    // The path {0, 1, 0} means the root, its second subfolder and that one's first subfolder. The
    // value passed is Qt::Checked whatever the row shows, yet a click on a mixed folder still
    // turns it off, so the new state comes from the node and not from this value. The result is
    // false when the model refuses the row.
    ZEV::SelectiveSyncTreeModel& model = window_.folderTree();
    QModelIndex index;
    for (int row : path) {
      index = model.index(row, 0, index);
    }
    return model.setData(index, Qt::Checked, Qt::CheckStateRole);
  }
  // Needs a tree set with setData first, because front() on an empty list of roots is undefined.
  std::string Shown() { return ZEVTest::States(*window_.folderTree().roots().front()); }

  // Members are built in this order and destroyed in reverse: widgets need the application to
  // exist first, and the window is given a reference to the host, so the host has to outlive it.
  QApplication& app_ = ZEVTest::TestApplication();
  RecordingHost host_;
  SelectiveSyncWindowController window_{host_};
};

// One window goes through the states in turn, so each row also checks that the views of the state
// before it are gone. A null button means the button is hidden, a tag of -1 means the radio choice
// is not checked, and the height is compared only where the outline shows.
TEST_F(SelectiveSyncWindowTest, EachStateShowsItsViews) {
  struct Row {
    int state;
    bool loading, choice, newFolder, outline, outlineEnabled, cover;
    const char* button;
    int checkedTag;
    int outlineHeight;
  };
  const Row rows[] = {
      {0, true, false, false, false, true, false, nullptr, -1, 160},
      {1, false, true, false, true, false, true, "Continue", 1, 160},
      {2, false, true, false, true, true, false, "Sync Selected Folders", 2, 160},
      {3, false, false, true, true, true, false, "Sync Selected Folders", -1, 195},
  };
  // The window must be shown first, because isVisible() is false for a child of a hidden window.
  window_.run();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.state);
    window_.setState(row.state);
    const auto& v = window_.views();
    EXPECT_EQ(row.state, window_.state());
    EXPECT_EQ(row.loading, v.loadingView->isVisible());
    // A progress bar whose minimum and maximum are both 0 shows a busy indicator, so a maximum of
    // 0 stands for running.
    EXPECT_EQ(row.loading, v.loadingIndicator->maximum() == 0) << "indicator running";
    EXPECT_EQ(row.choice, v.allFolderView->isVisible());
    EXPECT_EQ(row.newFolder, v.newFolderView->isVisible());
    EXPECT_EQ(row.outline, v.folderOutlineOwner->isVisible());
    EXPECT_EQ(row.outline, v.headerLabel->isVisible());
    EXPECT_EQ(row.outlineEnabled, v.folderOutline->isEnabled());
    EXPECT_EQ(row.cover, v.folderOutlineDisabled->isVisible());
    EXPECT_EQ(row.button != nullptr, v.selectButton->isVisible());
    if (row.button != nullptr) {
      EXPECT_EQ(row.button, v.selectButton->text().toStdString());
    }
    if (row.checkedTag > 0) {
      EXPECT_EQ(row.checkedTag, v.selectFoldersMatrix->checkedId());
    }
    if (row.outline) {
      EXPECT_EQ(row.outlineHeight, v.folderOutline->height());
    }
  }
}

TEST_F(SelectiveSyncWindowTest, TheChoiceOfAllFoldersCoversTheOutline) {
  window_.run();
  // State 2 starts with the outline enabled and uncovered, so the first click has something to
  // change and the second has to undo it.
  window_.setState(2);
  window_.views().allFoldersCell->click();
  EXPECT_FALSE(window_.views().folderOutline->isEnabled());
  EXPECT_TRUE(window_.views().folderOutlineDisabled->isVisible());
  window_.views().selectedFoldersCell->click();
  EXPECT_TRUE(window_.views().folderOutline->isEnabled());
  EXPECT_FALSE(window_.views().folderOutlineDisabled->isVisible());
}

TEST_F(SelectiveSyncWindowTest, TheSizeLabelAddsTheSelectedFolders) {
  // A folder's own bytes count only if that folder is selected. The first tree has none selected
  // and gives 0.0 B despite its sizes; in the second, A's 1536 bytes are 1.5 times 1024 and B's
  // 100000 are left out; in the third, 10 + 2000000 + 97152 = 2097162 bytes, just over 2 times
  // 1048576.
  const struct {
    const char* tree;
    const char* label;
  } rows[] = {
      {"W-:100 (A-:4096 B- (b-:9))", "0.0 B"},
      {"W-:0 (A+:1536 B-:100000)", "1.5 KB"},
      {"W+:10 (A+:2000000 (a+:97152))", "2.0 MB"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tree);
    window_.setData(ZEVTest::FolderTree(row.tree));
    EXPECT_EQ(row.label, window_.views().folderSizeLabel->text().toStdString());
  }
  // A click updates it at once.
  window_.setData(ZEVTest::FolderTree("W-:0 (A-:1024 B-:1024)"));
  // Only A's 1024 bytes are added. The root's own size is 0, so the label does not depend on how
  // the root's state changes.
  ASSERT_TRUE(Click({0, 0}));
  EXPECT_EQ("1.0 KB", window_.views().folderSizeLabel->text().toStdString());
}

TEST_F(SelectiveSyncWindowTest, ClicksRunThePassesAndWriteTheRecords) {
  // L starts unselected, but its only subfolder l is selected, so settling turns L on although it
  // holds local-only content.
  const auto records = ZEVTest::FolderTree("W+ (A+ (a1- a2-) B+ (b1+ b2+) L-! (l+))");
  window_.setData(records);
  window_.run();
  window_.setState(2);
  EXPECT_EQ("W=-1+ A=-1+ a1=0- a2=0- B=1+ b1=1+ b2=1+ L=1+ l=1+", Shown());
  EXPECT_EQ(Qt::PartiallyChecked,
            window_.folderTree().index(0, 0, QModelIndex()).data(Qt::CheckStateRole).toInt());

  ASSERT_TRUE(Click({0, 1, 0}));  // b1 off
  // B goes from on to mixed because b2 is still selected, and its record stays selected.
  EXPECT_EQ("W=-1+ A=-1+ a1=0- a2=0- B=-1+ b1=0- b2=1+ L=1+ l=1+", Shown());
  ASSERT_TRUE(Click({0, 0}));  // A (mixed) off, with its subtree
  EXPECT_EQ("W=-1+ A=0- a1=0- a2=0- B=-1+ b1=0- b2=1+ L=1+ l=1+", Shown());
  // Records know only selected or not, so the mixed W and B both read as +.
  EXPECT_EQ("W+ A- a1- a2- B+ b1- b2+ L+ l+", ZEVTest::Records(*records));

  // A folder with local-only content cannot be clicked.
  const QModelIndex local = window_.folderTree().index(2, 0, window_.folderTree().index(0, 0, {}));
  EXPECT_FALSE(window_.folderTree().flags(local) & Qt::ItemIsUserCheckable);
  // The helper calls setData directly and does not go through the view, so the model itself has to
  // refuse the row, not just leave out the flag.
  EXPECT_FALSE(Click({0, 2}));
  EXPECT_EQ("W=-1+ A=0- a1=0- a2=0- B=-1+ b1=0- b2=1+ L=1+ l=1+", Shown());
}

// All rows start from the same tree. Confirming with all folders chosen turns on a1, a2 and B as
// well; confirming in state 2, or closing in either state, leaves the records as they were.
TEST_F(SelectiveSyncWindowTest, ConfirmingHandsOverTheTreeClosingOnlyReports) {
  const struct {
    int state;
    bool allFolders;
    bool confirm;
    const char* records;
    const char* report;
  } rows[] = {
      {1, true, true, "W+ A+ a1+ a2+ B+", "confirmed"},
      {2, false, true, "W+ A+ a1- a2- B-", "confirmed"},
      {2, false, false, "W+ A+ a1- a2- B-", "closed"},
      {1, true, false, "W+ A+ a1- a2- B-", "closed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.state) + (row.confirm ? " confirm" : " close"));
    // Each row needs its own window and host, since the window ends up closed and the reports are
    // compared as a whole list.
    RecordingHost host;
    SelectiveSyncWindowController window(host);
    const auto records = ZEVTest::FolderTree("W+ (A+ (a1- a2-) B-)");
    window.setData(records);
    window.run();
    window.setState(row.state);
    // The state itself presets the radio choice: 1 checks all folders and 2 does not.
    EXPECT_EQ(row.allFolders, window.views().allFoldersCell->isChecked());
    if (row.confirm) {
      window.views().selectButton->click();
    } else {
      window.close();
    }
    EXPECT_FALSE(window.isVisible());
    // Confirming also hides the window, and that must not add a "closed" report after "confirmed".
    EXPECT_EQ(std::vector<std::string>{row.report}, host.reports);
    // Compares pointers: the window hands back the very record tree it was given, not a copy.
    EXPECT_EQ(records, window.data());
    EXPECT_EQ(row.records, ZEVTest::Records(*records));
  }
}

TEST_F(SelectiveSyncWindowTest, AWindowWithoutFoldersIgnoresConfirming) {
  // State 0 is left out because its button is hidden. No tree is set here, so the click has
  // nothing to confirm: the window stays open and reports nothing until it is closed.
  for (int state : {1, 2, 3}) {
    SCOPED_TRACE(state);
    RecordingHost host;
    SelectiveSyncWindowController window(host);
    window.run();
    window.setState(state);
    window.views().selectButton->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(host.reports.empty());
    EXPECT_EQ(0, window.folderTree().rowCount(QModelIndex()));
    EXPECT_EQ("0.0 B", window.views().folderSizeLabel->text().toStdString());
    window.close();
    EXPECT_EQ(std::vector<std::string>{"closed"}, host.reports);
  }
}

TEST_F(SelectiveSyncWindowTest, TheNewFolderLayoutShowsTheChosenFoldersPath) {
  window_.setData(ZEVTest::FolderTree("W+ (A+ (a1+))"));
  // Before a row is chosen, the path shown is that of the root.
  EXPECT_EQ("W", window_.views().folderPathViewer->text().toStdString());
  window_.run();
  window_.setState(3);
  ZEV::SelectiveSyncTreeModel& model = window_.folderTree();
  // Built from the inside out: the root W, then its first subfolder A, then a1.
  const QModelIndex a1 = model.index(0, 0, model.index(0, 0, model.index(0, 0, {})));
  window_.views().folderOutline->setCurrentIndex(a1);
  // The test calls this itself once the row is current, so the result does not rest on the view's
  // selection signal.
  window_.folderSelected();
  EXPECT_EQ("W/A/a1", window_.views().folderPathViewer->text().toStdString());
}

TEST_F(SelectiveSyncWindowTest, AConnectionErrorIsHandedToTheHost) {
  window_.run();
  window_.setState(0);
  window_.connectionError();
  // The list holds this one report, so the error is not also reported as a close.
  EXPECT_EQ(std::vector<std::string>{"connection-error"}, host_.reports);
}

}  // namespace
