/*
 * Handles three Ctrl shortcuts itself and passes other key presses to the base text editor.
 */
#include "windows/sharewindow/CommandCapableTextView.h"

#include <QKeyEvent>

namespace ZEV {

CommandCapableTextView::CommandCapableTextView(QWidget* parent) : QPlainTextEdit(parent) {}

void CommandCapableTextView::keyPressEvent(QKeyEvent* event) {
  // Shift and keypad flags are masked out, so Ctrl+Shift+V pastes too, while Ctrl+Alt+V fails the
  // exact comparison and goes to the base class.
  const Qt::KeyboardModifiers modifiers =
      event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (modifiers == Qt::ControlModifier) {
    switch (event->key()) {
      case Qt::Key_V:
        paste();
        event->accept();
        return;
      case Qt::Key_A:
        selectAll();
        event->accept();
        return;
      case Qt::Key_C:
        copy();
        event->accept();
        return;
      default:
        break;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

}  // namespace ZEV
