#pragma once

#include <QWidget>
#include <boost/shared_ptr.hpp>
#include <cstdint>

#include "windows/selectivesync/SelectiveSyncTree.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace ZEV {

class ISelectiveSyncWindowHost;
class SelectiveSyncTreeModel;

// The window in which the user chooses the workspace folders the disk holds ("SelectiveSyncWindow").
// States: 0 waiting for the first workspace view, 1 the first choice (all folders by default,
// button "Continue"), 2 the choice from the menu (selected folders), 3 the new-folder layout.
// It works on the record tree it is given: every click is written into the records at once,
// so confirming hands the host the same tree. A window given no tree (the debug rows) ignores
// confirming; it can only be closed.
//
// Thread contract: main thread. The host must outlive the window.
class SelectiveSyncWindowController : public QWidget {
  Q_OBJECT
 public:
  // The window's views, for the flows that drive it and for tests.
  struct Views {
    QWidget* loadingView;
    QProgressBar* loadingIndicator;
    QWidget* allFolderView;
    QButtonGroup* selectFoldersMatrix;
    QRadioButton* allFoldersCell;
    QRadioButton* selectedFoldersCell;
    QWidget* newFolderView;
    QLabel* newFolderLabel;
    QLabel* headerLabel;
    QPushButton* selectButton;
    QTreeView* folderOutline;
    QWidget* folderOutlineOwner;
    QWidget* folderOutlineDisabled;
    QLabel* folderSizeLabel;
    QLineEdit* folderPathViewer;
  };

  explicit SelectiveSyncWindowController(ISelectiveSyncWindowHost& host);
  ~SelectiveSyncWindowController() override;

  // Brings the agent to the front and shows the window, active.
  void run();
  void setState(int state);
  int state() const { return mState; }
  // Builds the node tree over the records, settles the mixed states and shows it.
  void setData(const boost::shared_ptr<SyncSelectFolderInfo>& root);
  const boost::shared_ptr<SyncSelectFolderInfo>& data() const { return mFolderInfo; }
  void connectionError();
  // Un-minimises the window.
  void deminiaturize();

  // The controls' actions.
  void selectFolders();
  void selectButtonPressed();
  void folderSelected();
  void dataUpdated();

  const Views& views() const { return mViews; }
  SelectiveSyncTreeModel& folderTree() { return *mFolderTree; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void displaySizeOfSelections();
  void displayFolderPath(const QModelIndex& index);
  void setOutlineEnabled(bool enabled);

  ISelectiveSyncWindowHost& mHost;
  Views mViews{};
  SelectiveSyncTreeModel* mFolderTree;
  SelectiveSyncTree::Roots mFolderTreeData;
  boost::shared_ptr<SyncSelectFolderInfo> mFolderInfo;
  int mState = 0;
};

}  // namespace ZEV
