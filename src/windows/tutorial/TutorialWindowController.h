#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace ZEV {

class ITutorialWindowHost;

// The three-page introduction shown once after the first sign-in and folder choice
// ("TutorialWindow"). Exactly one page shows; the label reads "Page n of 3"; Back shows from
// page 2, Continue up to page 2, and the last page offers to open the workspace folder.
//
// Thread contract: main thread. The host must outlive the window.
class TutorialWindowController : public QWidget {
  Q_OBJECT
 public:
  struct Views {
    QWidget* screen1;
    QWidget* screen2;
    QWidget* screen3;
    QLabel* pageLabel;
    QPushButton* backButton;
    QPushButton* continueButton;
    QPushButton* launchQuillmoreButton;
  };

  explicit TutorialWindowController(ITutorialWindowHost& host);
  ~TutorialWindowController() override;

  // Shows the window, active.
  void run();

  // The buttons' actions: the next page (nothing on page 3), the previous page (nothing on
  // page 1), and opening the workspace folder, which also ends the tutorial.
  void continuePressed();
  void backPressed();
  void launchQuillmoreButtonPressed();

  int visibleScreen() const { return mVisibleScreen; }
  const Views& views() const { return mViews; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void showPage(int page);

  ITutorialWindowHost& mHost;
  Views mViews{};
  int mVisibleScreen = 1;
};

}  // namespace ZEV
