#pragma once

// Answering a modal dialog from a test: the dialog's exec() blocks the test's thread, so the
// answer is queued on the event loop before the call that shows it.

#include <QApplication>
#include <QTimer>
#include <functional>

namespace ZEVTest {

// Once a modal dialog of the type runs, hands it to act; looks again on the next turn of the
// event loop until it is there.
template <class Dialog>
void WhenModalShows(std::function<void(Dialog&)> act) {
  QTimer::singleShot(0, [act] {
    if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
      act(*dialog);
    } else {
      WhenModalShows<Dialog>(act);
    }
  });
}

}  // namespace ZEVTest
