#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineView>

namespace ZEV {

// The embedded browser of the single-sign-on view. After each finished load of the main frame
// it reads, by script, the "value" attribute of the elements "samlResponse", "emailAddress",
// "samlStatusCode" and "samlStatusMsg", but only while the main frame shows a page of the
// option's origin (scheme, host and port): a page of another origin, the identity provider's
// own among them, hands over nothing. Sub-frames are not read: the view reports main-frame
// loads only.
//
// Thread contract: main thread only.
class SAMLWebView : public QWebEngineView {
  Q_OBJECT

 public:
  explicit SAMLWebView(QWidget* parent = nullptr);

  // Loads the page; pages of its origin may hand over values from now on.
  void LoadPage(const QUrl& page);
  // Finished loads judged so far (read or ignored), so that a caller can wait for one.
  int PagesJudged() const { return pagesJudged_; }

 signals:
  // hasResponse is false when the page holds no "samlResponse" element; a missing other
  // element reads as an empty text.
  void pageValuesRead(bool hasResponse, const QString& response, const QString& email,
                      const QString& statusCode, const QString& statusMessage);
  void pageJudged();

 private:
  void OnLoadFinished(bool ok);
  void Judged();

  QUrl page_;
  int pagesJudged_ = 0;
};

}  // namespace ZEV
