#pragma once

class QKeyEvent;
class QPushButton;
class QWidget;

namespace ZEV {

// Return and Escape for a window that is a plain QWidget, not a QDialog (which has them built
// in): Return or Enter presses the window's visible, enabled default button, and Escape closes
// the window as its close button would. A window calls Press from its keyPressEvent; the keys
// its focused control does not take arrive there.
//
// Thread contract: main thread only.
class DialogKeys {
 public:
  // True when the key was one of the two and was acted on.
  static bool Press(QWidget& window, QKeyEvent& event);
  // The button Return presses now; null when there is none.
  static QPushButton* DefaultButton(QWidget& window);
};

}  // namespace ZEV
