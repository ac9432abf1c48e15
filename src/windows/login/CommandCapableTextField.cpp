/*
 * Handles Ctrl+V and Ctrl+A itself, leaves other keys to QLineEdit and merges typed and pasted
 * edits into one signal.
 */
#include "windows/login/CommandCapableTextField.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

namespace ZEV {

CommandCapableTextField::CommandCapableTextField(QWidget* parent) : QLineEdit(parent) {
  connect(this, &QLineEdit::textEdited, this, &CommandCapableTextField::textDidChange);
}

void CommandCapableTextField::keyPressEvent(QKeyEvent* event) {
  // Shift and the keypad flag are masked out, so Ctrl+Shift+V also replaces the whole value.
  const Qt::KeyboardModifiers modifiers =
      event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (modifiers == Qt::ControlModifier) {
    if (event->key() == Qt::Key_V) {
      setText(QGuiApplication::clipboard()->text());
      // setText does not raise textEdited, so the paste has to be reported by hand.
      emit textDidChange();
      event->accept();
      return;
    }
    if (event->key() == Qt::Key_A) {
      selectAll();
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace ZEV
