// ctest-label: xvfb
// The single-sign-on web view against the reference server's page, and screenshots of the
// window's views, on a real X display (the xvfb test runs this program).

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QWebEnginePage>
#include <QWindow>
#include <iostream>

#include "LoginWindowTestSupport.h"
#include "support/LogLines.h"
#include "windows/login/CommandCapableTextField.h"
#include "windows/login/SAMLWebView.h"

namespace {

using ZEV::LoginWindowController;
using ZEVTest::OpenMessage;
using ZEVTest::WaitUntil;

class LoginWebViewTest : public ZEVTest::LoginWindowFixture {
 protected:
  void SetUp() override {
    LoginWindowFixture::SetUp();
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "needs an X display (the xvfb test runs this one)";
    }
  }

  // Signs on with the typed address; the sign-in modes answer opens the page.
  LoginWindowController& SignOnWith(const QString& email) {
    LoginWindowController& window = Open(L"");
    window.views().email->setText(email);
    window.showView(1);
    window.views().signOnButton->click();
    WaitUntil([&] { return window.webView() != nullptr && window.webView()->PagesJudged() >= 1; });
    return window;
  }

  // Goes on from the identity provider's first page, as the user does.
  static void Continue(ZEV::SAMLWebView* view) {
    const int judged = view->PagesJudged();
    view->page()->runJavaScript(QStringLiteral("document.getElementById('continue').click();"));
    WaitUntil([&] { return view->PagesJudged() > judged; });
  }
};

TEST_F(LoginWebViewTest, TheConfiguredAccountSignsIn) {
  server_->EnableSingleSignOn("x&y@b.co", "assertion of x&y");
  struct Row {
    const char* typed;
    const wchar_t* event;
  };
  const Row rows[] = {
      {"sam@example.com", L"saml sam@example.com assertion-of-sam"},
      // The page returns the address as registered: a difference in case alone is accepted.
      {"SAM@Example.com", L"saml SAM@Example.com assertion-of-sam"},
      // "&" must not cut the address short in the page's query.
      {"x&y@b.co", L"saml x&y@b.co assertion of x&y"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    callback_->events.clear();
    const ZEVTest::LogLines log;
    LoginWindowController& window = SignOnWith(QString::fromUtf8(row.typed));
    // The identity provider's first page carries no assertion: nothing happens yet.
    EXPECT_EQ(5, window.currentShownView());
    EXPECT_TRUE(callback_->events.empty());
    Continue(window.webView());
    ASSERT_EQ(1u, callback_->events.size());
    EXPECT_EQ(row.event, callback_->events[0]);
    EXPECT_EQ(4, window.currentShownView());
    EXPECT_EQ(nullptr, OpenMessage(&window));
    // The page's address is logged without the typed address; the assertion never is.
    const std::vector<std::string> lines = log.Containing("SAML IDP URL = ");
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::string::npos,
              lines[0].find("SAML IDP URL = " + server_->BaseUrl() + "/web/loginSSO "));
    EXPECT_TRUE(log.Containing("assertion").empty());
  }
}

TEST_F(LoginWebViewTest, APageOfAnotherOriginHandsOverNothing) {
  // The same single-sign-on account on a server of another origin (another port).
  ZEVRef::RefServerOptions otherOptions;
  otherOptions.samlUsers = {{"eve@example.com", "assertion-of-eve"}};
  ZEVRef::RefServer other(otherOptions);
  other.Start();

  // This server's page refuses the address with a status: its message shows, view 5 stays.
  LoginWindowController& window = Open(L"");
  window.showView(1);
  window.views().email->setText(QStringLiteral("eve@example.com"));
  window.switchToSAML();
  WaitUntil([&] { return window.webView() != nullptr && OpenMessage(&window) != nullptr; });
  QMessageBox* box = OpenMessage(&window);
  EXPECT_EQ("This e-mail address is not enabled for single sign-on.", box->text().toStdString());
  EXPECT_EQ("16342", box->informativeText().toStdString());
  EXPECT_EQ(5, window.currentShownView());
  box->buttons().front()->click();
  WaitUntil([&] { return OpenMessage(&window) == nullptr; });

  // The other origin's page carries the four elements with a valid assertion: ignored.
  ZEV::SAMLWebView* view = window.webView();
  const int judged = view->PagesJudged();
  view->load(QUrl(QString::fromStdString(other.BaseUrl() +
                                         "/web/loginSSO?email=eve%40example.com&confirm=1")));
  WaitUntil([&] { return view->PagesJudged() > judged; });
  EXPECT_TRUE(view->url().toString().startsWith(QString::fromStdString(other.BaseUrl())));
  EXPECT_TRUE(callback_->events.empty());
  EXPECT_EQ(5, window.currentShownView());
  EXPECT_EQ(nullptr, OpenMessage(&window));
  other.Stop();
}

// Saves the window as drawn by the X server.
void Shoot(QWidget& window, const char* name) {
  window.raise();
  WaitUntil([&] {
    return window.windowHandle() != nullptr && window.windowHandle()->isExposed();
  });
  QApplication::processEvents();
  const QPixmap shot = window.screen()->grabWindow(window.winId());
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(ZEV_SCREENSHOT_DIR)));
  const QString path = QStringLiteral(ZEV_SCREENSHOT_DIR "/") + QString::fromLatin1(name);
  ASSERT_TRUE(shot.save(path));
  std::cout << "screenshot: " << path.toStdString() << std::endl;
}

TEST_F(LoginWebViewTest, ScreenshotsOfTheViews) {
  LoginWindowController& window = Open(L"");
  window.views().email->setText(QStringLiteral("ada@example.com"));
  Shoot(window, "login-view-0.png");
  window.showView(1);
  Shoot(window, "login-view-1.png");
  window.showView(2);
  Shoot(window, "login-view-2.png");
  window.views().email->setText(QStringLiteral("sam@example.com"));
  window.showView(1);
  window.views().signOnButton->click();
  WaitUntil([&] { return window.webView() != nullptr && window.webView()->PagesJudged() >= 1; });
  // The page is drawn by the web engine's own process: wait until its text shows.
  ZEV::SAMLWebView* view = window.webView();
  WaitUntil([&] {
    const QPoint at = view->mapTo(&window, QPoint(0, 0));
    const QImage page =
        window.screen()->grabWindow(window.winId(), at.x(), at.y(), view->width(), view->height())
            .toImage();
    for (int y = 0; y < page.height(); y += 2) {
      for (int x = 0; x < page.width(); x += 2) {
        if (qGray(page.pixel(x, y)) < 128) {
          return true;
        }
      }
    }
    return false;
  });
  EXPECT_EQ(QSize(720, 460), window.size());
  Shoot(window, "login-view-5.png");
}

}  // namespace
