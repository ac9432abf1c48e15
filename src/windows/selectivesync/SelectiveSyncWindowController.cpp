/*
 * Runs the folder-choice window over a tree of folder records. setState picks the layout, while
 * setData builds the nodes, settles them and hands them to the model, which shares them with this
 * window. A check-box click comes back through dataUpdated, which runs the passes, repaints the
 * tree and recounts the size. The window ends by reporting to the host: true from the select
 * button, false from closing. Because clicks reach the records immediately, closing does not undo
 * them.
 */
#include "windows/selectivesync/SelectiveSyncWindowController.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "agent/Translation.h"
#include "agent/ZEVLinuxAppDelegate.h"
#include "foundation/TextUtils.h"
#include "windows/keys/DialogKeys.h"
#include "windows/selectivesync/ISelectiveSyncWindowHost.h"
#include "windows/selectivesync/SelectiveSyncTreeModel.h"

namespace ZEV {
namespace {

// Explicit ids, distinct from the -1 that checkedId() returns when no button is checked.
constexpr int kAllFoldersTag = 1;
constexpr int kSelectedFoldersTag = 2;
// The outline's height in the choice layouts and in the taller new-folder layout.
constexpr int kOutlineHeight = 160;
constexpr int kNewFolderOutlineHeight = 195;

QLabel* WrappedLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

}  // namespace

SelectiveSyncWindowController::SelectiveSyncWindowController(ISelectiveSyncWindowHost& host)
    : QWidget(nullptr, Qt::Window), mHost(host), mFolderTree(new SelectiveSyncTreeModel(this)) {
  setObjectName(QStringLiteral("SelectiveSyncWindow"));
  setWindowTitle(Tr("Tarnwick - Select Folders to Sync"));
  setMinimumWidth(480);

  mViews.loadingView = new QWidget;
  auto* loading = new QVBoxLayout(mViews.loadingView);
  loading->addWidget(WrappedLabel(Tr("Please wait while we retrieve your folders...")));
  mViews.loadingIndicator = new QProgressBar;
  mViews.loadingIndicator->setTextVisible(false);
  loading->addWidget(mViews.loadingIndicator);

  mViews.allFolderView = new QWidget;
  auto* choice = new QVBoxLayout(mViews.allFolderView);
  choice->addWidget(WrappedLabel(
      Tr("Choose the folders of your Tarnwick workspace that this computer keeps.")));
  mViews.allFoldersCell = new QRadioButton(Tr("Sync all folders"));
  mViews.selectedFoldersCell = new QRadioButton(Tr("Sync only the selected folders"));
  mViews.selectFoldersMatrix = new QButtonGroup(this);
  mViews.selectFoldersMatrix->addButton(mViews.allFoldersCell, kAllFoldersTag);
  mViews.selectFoldersMatrix->addButton(mViews.selectedFoldersCell, kSelectedFoldersTag);
  choice->addWidget(mViews.allFoldersCell);
  choice->addWidget(mViews.selectedFoldersCell);

  mViews.newFolderView = new QWidget;
  auto* newFolder = new QVBoxLayout(mViews.newFolderView);
  mViews.newFolderLabel =
      WrappedLabel(Tr("New folders were added to your workspace. Choose the ones to sync."));
  mViews.folderPathViewer = new QLineEdit;
  mViews.folderPathViewer->setReadOnly(true);
  newFolder->addWidget(mViews.newFolderLabel);
  newFolder->addWidget(mViews.folderPathViewer);

  mViews.headerLabel = new QLabel(Tr("Folders in your workspace:"));

  mViews.folderOutlineOwner = new QWidget;
  auto* owner = new QVBoxLayout(mViews.folderOutlineOwner);
  owner->setContentsMargins(0, 0, 0, 0);
  mViews.folderOutline = new QTreeView;
  mViews.folderOutline->setObjectName(QStringLiteral("Tree"));
  mViews.folderOutline->setHeaderHidden(true);
  // The view does not take ownership of the model; the model is a child of this window and is
  // deleted with it.
  mViews.folderOutline->setModel(mFolderTree);
  owner->addWidget(mViews.folderOutline);
  // The total shows with the tree it sums up.
  mViews.folderSizeLabel = new QLabel;
  auto* size = new QHBoxLayout;
  size->addWidget(new QLabel(Tr("Total size:")));
  size->addWidget(mViews.folderSizeLabel);
  size->addStretch();
  owner->addLayout(size);
  // Laid over the outline while it is disabled: it dims the tree and takes its clicks.
  mViews.folderOutlineDisabled = new QWidget;
  mViews.folderOutlineDisabled->setAttribute(Qt::WA_StyledBackground);
  mViews.folderOutlineDisabled->setStyleSheet(
      QStringLiteral("background-color: rgba(255, 255, 255, 128);"));
  auto* outlineArea = new QGridLayout;
  outlineArea->addWidget(mViews.folderOutlineOwner, 0, 0);
  // Shares cell (0, 0) with the outline and is added second, so it is stacked on top.
  outlineArea->addWidget(mViews.folderOutlineDisabled, 0, 0);

  mViews.selectButton = new QPushButton;
  mViews.selectButton->setDefault(true);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(mViews.selectButton);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(mViews.loadingView);
  layout->addWidget(mViews.allFolderView);
  layout->addWidget(mViews.newFolderView);
  layout->addWidget(mViews.headerLabel);
  layout->addLayout(outlineArea);
  layout->addLayout(bottom);
  layout->addStretch();

  // idClicked fires on a user's click, not on setChecked, so setState has to set the outline's
  // enabled state itself.
  connect(mViews.selectFoldersMatrix, &QButtonGroup::idClicked, this,
          [this](int) { selectFolders(); });
  connect(mViews.selectButton, &QPushButton::clicked, this, [this] { selectButtonPressed(); });
  connect(mViews.folderOutline, &QTreeView::clicked, this, [this] { folderSelected(); });
  connect(mFolderTree, &SelectiveSyncTreeModel::checkBoxClicked, this,
          [this] { dataUpdated(); });
  // No records are set yet, so the label starts with the text for zero bytes.
  displaySizeOfSelections();
}

// The members go before the child widgets, but the model holds its own references to the nodes, so
// the view's indexes stay valid until the model is deleted.
SelectiveSyncWindowController::~SelectiveSyncWindowController() = default;

void SelectiveSyncWindowController::run() {
  // Before showing: bringing the agent forward re-flags the visible windows, which would
  // re-create this one's native window right after it was mapped.
  ZEVLinuxAppDelegate::clawToFront();
  show();
  raise();
  activateWindow();
}

// Restores a common base first, then applies what differs in each state, so states can follow one
// another in any order without leftovers in visibility, outline height or button title. An unknown
// number shows the base alone.
void SelectiveSyncWindowController::setState(int state) {
  mState = state;
  mViews.loadingView->hide();
  mViews.allFolderView->hide();
  mViews.newFolderView->hide();
  mViews.headerLabel->show();
  mViews.selectButton->show();
  mViews.folderOutlineOwner->show();

  // The button keeps the width of its longer title, its right edge where it was.
  const QString title = Tr("Sync Selected Folders");
  mViews.selectButton->setText(title);
  mViews.selectButton->setFixedWidth(
      QFontMetrics(mViews.selectButton->font()).horizontalAdvance(title) + 40);
  setOutlineEnabled(true);
  mViews.folderOutline->setFixedHeight(kOutlineHeight);
  // A range of 0 to 1 stops the busy animation that state 0 starts with an empty range.
  mViews.loadingIndicator->setRange(0, 1);

  switch (state) {
    case 0:
      mViews.loadingView->show();
      mViews.headerLabel->hide();
      mViews.selectButton->hide();
      mViews.folderOutlineOwner->hide();
      mViews.folderOutlineDisabled->hide();
      mViews.loadingIndicator->setRange(0, 0);
      break;
    case 1:
      mViews.allFolderView->show();
      mViews.selectButton->setText(Tr("Continue"));
      mViews.allFoldersCell->setChecked(true);
      // Matches what a click on this choice does, as checking the button from code does not reach
      // selectFolders.
      setOutlineEnabled(false);
      break;
    case 2:
      mViews.allFolderView->show();
      mViews.selectedFoldersCell->setChecked(true);
      break;
    case 3:
      mViews.newFolderView->show();
      mViews.folderOutline->setFixedHeight(kNewFolderOutlineHeight);
      break;
    default:
      break;
  }
}

// Both go together: disabling the tree also blocks the keyboard, which the overlay alone would
// not.
void SelectiveSyncWindowController::setOutlineEnabled(bool enabled) {
  mViews.folderOutline->setEnabled(enabled);
  mViews.folderOutlineDisabled->setVisible(!enabled);
}

void SelectiveSyncWindowController::setData(const boost::shared_ptr<SyncSelectFolderInfo>& root) {
  mFolderInfo = root;
  mFolderTreeData.clear();
  // A null root leaves the tree empty, and the steps below then clear the path and show a zero
  // size.
  if (root) {
    mFolderTreeData.push_back(SelectiveSyncTree::processDataChild(root));
  }
  SelectiveSyncTree::processUpdatedForChildSelection(mFolderTreeData);
  // Settled before the model gets the nodes, so the first painting already shows mixed folders,
  // and before the size is taken, because this pass can change records.
  SelectiveSyncTree::processDataForMixedState(mFolderTreeData);
  mFolderTree->setRoots(mFolderTreeData);
  // Has to follow setRoots, since a model reset drops the view's expanded rows. Depth 0 opens the
  // top level only.
  mViews.folderOutline->expandToDepth(0);
  displaySizeOfSelections();
  // With no roots this index is invalid, which displayFolderPath turns into an empty text.
  displayFolderPath(mFolderTree->index(0, 0, QModelIndex()));
  SelectiveSyncTree::buildSelectedFolderSet(mFolderTreeData);
}

void SelectiveSyncWindowController::connectionError() { mHost.ConnectionErrorEnd(); }

void SelectiveSyncWindowController::deminiaturize() {
  if (isMinimized()) {
    // Clears only the minimised bit, so a maximised window stays maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
  }
}

void SelectiveSyncWindowController::selectFolders() {
  setOutlineEnabled(mViews.selectFoldersMatrix->checkedId() != kAllFoldersTag);
}

void SelectiveSyncWindowController::selectButtonPressed() {
  if (!mFolderInfo) {
    // Opened without a tree: there is nothing to hand over.
    return;
  }
  // Hidden rather than closed: close() would run closeEvent and report false to the host as well.
  hide();
  // With no radio button checked the id is -1, and the states in the tree are handed over as they
  // stand.
  if (mViews.selectFoldersMatrix->checkedId() == kAllFoldersTag) {
    SelectiveSyncTree::selectAllFolders(mFolderTreeData);
  }
  SelectiveSyncTree::buildSelectedFolderSet(mFolderTreeData);
  // Kept last, because the host may arrange the window's deletion during this call.
  mHost.SelectFolderToSyncClosed(true);
}

void SelectiveSyncWindowController::folderSelected() {
  // Only state 3 shows the path field, so clicks in other states leave it alone.
  if (mState == 3) {
    displayFolderPath(mViews.folderOutline->currentIndex());
  }
}

void SelectiveSyncWindowController::dataUpdated() {
  // Down before up. Take a folder with two subfolders on, just clicked off: this pass turns both
  // off, and the next finds on = 0 and keeps the folder off. In the reverse order, on = 2 of 2
  // would switch the folder back on and undo the click.
  SelectiveSyncTree::processUpdatedForChildSelection(mFolderTreeData);
  SelectiveSyncTree::processDataForMixedState(mFolderTreeData);
  SelectiveSyncTree::buildSelectedFolderSet(mFolderTreeData);
  // The model announced just the clicked row, but the passes may have changed its ancestors and
  // descendants too.
  mFolderTree->refresh();
  displaySizeOfSelections();
  SelectiveSyncTree::buildSelectedFolderSet(mFolderTreeData);
}

void SelectiveSyncWindowController::displaySizeOfSelections() {
  std::int64_t bytes = 0;
  if (mFolderInfo) {
    mFolderInfo->ChildrenChangedState();
    bytes = mFolderInfo->BytesThisFolderAndChildren(false);
  }
  // Negative totals are raised to 0 before the unsigned cast, which would turn -1 into an enormous
  // size.
  QString text = QString::fromStdWString(
      HumanReadableFileSize(static_cast<unsigned long long>(std::max<std::int64_t>(bytes, 0))));
  // The unit stands apart from the number, as desktops show sizes ("15.6 MB").
  for (int i = 0; i < text.size(); ++i) {
    // For "15.6MB" the first letter is at index 4, giving "15.6 MB".
    if (text.at(i).isLetter()) {
      text.insert(i, QLatin1Char(' '));
      // Required for the loop to end: the insertion moves the letter to i + 1, where it would be
      // found and pushed on again without end.
      break;
    }
  }
  mViews.folderSizeLabel->setText(text);
}

void SelectiveSyncWindowController::displayFolderPath(const QModelIndex& index) {
  const SelectiveSyncTreeNodeData* node = mFolderTree->node(index);
  mViews.folderPathViewer->setText(
      node != nullptr ? QString::fromStdWString(SelectiveSyncTree::folderPath(*node)) : QString());
}

void SelectiveSyncWindowController::closeEvent(QCloseEvent* event) {
  event->accept();
  // Reached by closing only; confirming hides the window and does not pass here.
  mHost.SelectFolderToSyncClosed(false);
}

void SelectiveSyncWindowController::keyPressEvent(QKeyEvent* event) {
  // Keys that DialogKeys does not take go on to Qt's default handling.
  if (!DialogKeys::Press(*this, *event)) {
    QWidget::keyPressEvent(event);
  }
}

}  // namespace ZEV
