/*
 * Builds all three pages at once and moves between them by showing one and hiding the other two.
 * The constructor makes the widgets, connects the buttons to the action methods and shows page 1.
 * From then on the actions change mVisibleScreen and pass it to showPage, which works out the
 * label and the buttons from that number alone. Both ways out, the last page's button and closing
 * the window, end by telling the host.
 */
#include "windows/tutorial/TutorialWindowController.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "agent/Translation.h"
#include "windows/keys/DialogKeys.h"
#include "windows/tutorial/ITutorialWindowHost.h"

namespace ZEV {
namespace {

// Pages count from 1 to kPages. The three screens and the label texts in showPage are written out
// by hand, so they must change together with this number.
constexpr int kPages = 3;

// The page is made without a parent. The constructor's layout later makes it a child of the
// window, which then deletes it together with its labels.
QWidget* Page(const QString& heading, const QString& text) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* title = new QLabel(heading);
  QFont font = title->font();
  // Scales the default font instead of fixing a size: 10 points become 14.
  font.setPointSizeF(font.pointSizeF() * 1.4);
  font.setBold(true);
  title->setFont(font);
  auto* body = new QLabel(text);
  body->setWordWrap(true);
  body->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  layout->addWidget(title);
  layout->addWidget(body, 1);
  return page;
}

}  // namespace

TutorialWindowController::TutorialWindowController(ITutorialWindowHost& host)
    : QWidget(nullptr, Qt::Window), mHost(host) {
  setObjectName(QStringLiteral("TutorialWindow"));
  setWindowTitle(Tr("Welcome to Tarnwick"));
  setMinimumSize(520, 300);

  mViews.screen1 = Page(Tr("Welcome to Tarnwick"),
                        Tr("Tarnwick keeps the Tarnwick folder in your home folder in sync with "
                           "your workspace in the cloud. Files you put there appear on your "
                           "other computers and on the web."));
  mViews.screen2 = Page(Tr("Work as you always do"),
                        Tr("Create, edit, move and delete files in the Tarnwick folder with any "
                           "application. The icon in the system tray shows when Tarnwick is "
                           "syncing, and its menu lets you pause, choose folders and share."));
  mViews.screen3 = Page(Tr("Share with others"),
                        Tr("Right-click a folder in the Tarnwick folder to share it and to see "
                           "who it is shared with. Open your Tarnwick folder now to start."));
  mViews.pageLabel = new QLabel;
  mViews.backButton = new QPushButton(Tr("Back"));
  mViews.continueButton = new QPushButton(Tr("Continue"));
  mViews.launchQuillmoreButton = new QPushButton(Tr("Open Tarnwick Folder"));
  mViews.continueButton->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(mViews.pageLabel);
  buttons->addStretch();
  buttons->addWidget(mViews.backButton);
  buttons->addWidget(mViews.continueButton);
  buttons->addWidget(mViews.launchQuillmoreButton);
  auto* layout = new QVBoxLayout(this);
  // The three pages share one column. A hidden widget takes no room in a layout, so the visible
  // page gets all the stretch.
  layout->addWidget(mViews.screen1, 1);
  layout->addWidget(mViews.screen2, 1);
  layout->addWidget(mViews.screen3, 1);
  layout->addLayout(buttons);

  connect(mViews.continueButton, &QPushButton::clicked, this, [this] { continuePressed(); });
  connect(mViews.backButton, &QPushButton::clicked, this, [this] { backPressed(); });
  connect(mViews.launchQuillmoreButton, &QPushButton::clicked, this,
          [this] { launchQuillmoreButtonPressed(); });
  // Matches the initial mVisibleScreen of 1. Without this call all three pages would appear
  // stacked.
  showPage(1);
}

TutorialWindowController::~TutorialWindowController() = default;

void TutorialWindowController::run() {
  show();
  raise();
  activateWindow();
}

void TutorialWindowController::showPage(int page) {
  mViews.screen1->setVisible(page == 1);
  mViews.screen2->setVisible(page == 2);
  mViews.screen3->setVisible(page == 3);
  mViews.backButton->setVisible(page > 1);
  mViews.continueButton->setVisible(page < kPages);
  mViews.launchQuillmoreButton->setVisible(page == kPages);
  static const char* const kPageLabels[kPages] = {"Page 1 of 3", "Page 2 of 3", "Page 3 of 3"};
  // page must lie in 1 to kPages; the callers' guards see to that. Page 3 reads index 2, "Page 3
  // of 3".
  mViews.pageLabel->setText(Tr(kPageLabels[page - 1]));
  // Continue is hidden on the last page, so the default mark goes to the button that is visible
  // there.
  if (page == kPages) {
    mViews.launchQuillmoreButton->setDefault(true);
  } else {
    mViews.continueButton->setDefault(true);
  }
}

void TutorialWindowController::continuePressed() {
  if (mVisibleScreen < kPages) {
    // Counts up before the call: from page 2 this shows 3, and on 3 the guard keeps showPage from
    // getting 4.
    showPage(++mVisibleScreen);
  }
}

void TutorialWindowController::backPressed() {
  if (mVisibleScreen > 1) {
    showPage(--mVisibleScreen);
  }
}

void TutorialWindowController::launchQuillmoreButtonPressed() {
  mHost.ShowWorkspaceRootFolder();
  // hide() sends no close event, so the host is told once, by the next line. close() would report
  // through closeEvent as well.
  hide();
  mHost.TutorialWindowClosed();
}

void TutorialWindowController::closeEvent(QCloseEvent* event) {
  event->accept();
  // Comes last because the host may release the window during this call.
  mHost.TutorialWindowClosed();
}

void TutorialWindowController::keyPressEvent(QKeyEvent* event) {
  // A plain QWidget has no dialog handling of Enter and Escape, so DialogKeys gets each key first
  // and QWidget gets what it turns down.
  if (!DialogKeys::Press(*this, *event)) {
    QWidget::keyPressEvent(event);
  }
}

}  // namespace ZEV
