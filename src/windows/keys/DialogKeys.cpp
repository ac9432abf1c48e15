/*
 * Finds and presses a window's default button on Return or Enter and closes the window on Escape,
 * telling the caller whether the key was used up.
 */
#include "windows/keys/DialogKeys.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace ZEV {

QPushButton* DialogKeys::DefaultButton(QWidget& window) {
  for (QPushButton* button : window.findChildren<QPushButton*>()) {
    // The search covers all descendants, so a default button inside a child dialog is found too;
    // comparing its window() rules it out.
    if (button->isDefault() && button->isVisible() && button->window() == &window) {
      return button;
    }
  }
  return nullptr;
}

bool DialogKeys::Press(QWidget& window, QKeyEvent& event) {
  // The keypad's Enter carries KeypadModifier, which must not count as a held modifier;
  // Ctrl+Return still returns false.
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::NoModifier) {
    return false;
  }
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      QPushButton* button = DefaultButton(window);
      if (button == nullptr) {
        return false;
      }
      // A disabled default button still uses up the key, but nothing is clicked.
      if (button->isEnabled()) {
        button->click();
      }
      event.accept();
      return true;
    }
    case Qt::Key_Escape:
      event.accept();
      window.close();
      return true;
    default:
      return false;
  }
}

}  // namespace ZEV
