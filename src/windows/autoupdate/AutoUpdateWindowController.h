#pragma once

#include <QDialog>
#include <QString>
#include <boost/shared_ptr.hpp>

#include "agent/IAutoUpdateWindow.h"

class QLabel;
class QPushButton;
class QTextBrowser;

namespace ZEV {

// The update prompt ("AutoUpdate"): a headline, the update's description, a "Why should I
// update?" link to the release notes, and two buttons. A copy that does not install updates
// itself (a package, a build without a signing key) shows no install button but says where
// the update comes from. An optional update can be installed
// or put off ("Remind Me Later": the next check asks again); a mandatory one can be installed
// or refused ("Quit"), and refusing it, by the button or the close box, ends the agent.
//
// Each way out (install, quit, close box, Escape) runs once: the first ends the window's part,
// tells the UI controller that the prompt is gone and hides the window; the UI controller then
// releases it.
//
// Thread contract: main thread only.
class AutoUpdateWindowController : public QDialog, public IAutoUpdateWindow {
  Q_OBJECT

 public:
  // A window for the UI controller to hold; dropping the last reference deletes it once
  // control is back in the event loop, since the window drops it from its own buttons.
  static boost::shared_ptr<IAutoUpdateWindow> Create();

  explicit AutoUpdateWindowController(QWidget* parent = nullptr);
  ~AutoUpdateWindowController() override;

  void run() override;
  void setHelpAndReleaseNotesLocation(const std::wstring& url) override;
  void setUpdateMessageAndManditory(const std::wstring& message, bool mandatory) override;
  void setInstallRoute(UpdateInstallRoute route) override;

  // The window's actions.
  void install();
  void quit();
  void showHelpAndReleaseNotes();
  // The close box. Always lets the window close.
  bool windowShouldClose();

  // Release notes open only from an http or https address with a host.
  static bool IsReleaseNotesLink(const QString& url);

  bool isMandatory() const { return mMandatory; }
  QLabel* headerLabel() const { return mHeader; }
  QTextBrowser* messageView() const { return mMessage; }
  QPushButton* installButton() const { return mInstallButton; }
  QPushButton* quitLaterButton() const { return mQuitLaterButton; }
  QPushButton* helpReleaseNotesButton() const { return mHelpReleaseNotes; }
  // Where the update comes from when this copy does not install it; hidden otherwise.
  QLabel* installRouteLabel() const { return mInstallRoute; }

  // Escape closes the window as the close box does.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // True the first time: the caller then ends the window's part.
  bool Finish();

  QLabel* mHeader = nullptr;
  QTextBrowser* mMessage = nullptr;
  QLabel* mInstallRoute = nullptr;
  QPushButton* mHelpReleaseNotes = nullptr;
  QPushButton* mQuitLaterButton = nullptr;
  QPushButton* mInstallButton = nullptr;
  bool mMandatory = false;
  bool mFinished = false;
  QString mHelpAndReleaseNotesLocation;
};

}  // namespace ZEV
