#pragma once

#include <QWidget>
#include <functional>

class QPushButton;

namespace ZEV {

// The uninstaller's one window: what Uninstall does, and the buttons Uninstall and Cancel.
// Either button ends the program; Uninstall first runs the removal, which may ask about a
// running agent. Main thread.
class UninstallWindow : public QWidget {
  Q_OBJECT
 public:
  // uninstall runs the removal; its result (false: cancelled) does not change what follows.
  explicit UninstallWindow(std::function<bool()> uninstall, QWidget* parent = nullptr);

  QPushButton* UninstallButton() const { return mUninstall; }
  QPushButton* CancelButton() const { return mCancel; }

 private:
  void OnUninstall();

  std::function<bool()> mRun;
  QPushButton* mUninstall;
  QPushButton* mCancel;
};

}  // namespace ZEV
