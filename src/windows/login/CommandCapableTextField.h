#pragma once

#include <QLineEdit>

namespace ZEV {

// The login window's text field. Ctrl+V replaces the whole value with the clipboard's text
// (an address pasted over a stale one must not be appended to it) and Ctrl+A selects all.
// textDidChange reports every change by the user, the paste included, whether or not the text
// differs; programmatic changes (setText) are not reported.
class CommandCapableTextField : public QLineEdit {
  Q_OBJECT

 public:
  explicit CommandCapableTextField(QWidget* parent = nullptr);

 signals:
  void textDidChange();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace ZEV
