#pragma once

#include <QPlainTextEdit>

namespace ZEV {

// The invitation message. Ctrl+V pastes, Ctrl+A selects all and Ctrl+C copies, whatever the
// keyboard layout's own bindings are; every other key is handled as usual.
class CommandCapableTextView : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit CommandCapableTextView(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace ZEV
