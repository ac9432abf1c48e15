#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace ZEV {

// The page of what changed in the installed version ("WhatsNew"). It floats above other
// windows and brings the agent to the front. Its box stops it from being shown again: when
// ticked, closing the window (by its button or its close control) stores "DontShowWhatsNew";
// when not ticked, closing stores nothing, so an earlier choice stays.
//
// Thread contract: main thread.
class WhatsNewWindowController : public QDialog {
  Q_OBJECT
 public:
  WhatsNewWindowController();
  ~WhatsNewWindowController() override;

  void run();
  void closeButtonPressed();
  void checkForDontShow();

  QCheckBox* dontShowCheck() const { return mDontShowCheck; }
  QPushButton* closeButton() const { return mCloseButton; }

  // Closing by the window's close control or Escape.
  void reject() override;

 private:
  QCheckBox* mDontShowCheck;
  QPushButton* mCloseButton;
};

}  // namespace ZEV
