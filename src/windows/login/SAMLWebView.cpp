/*
 * Loads the single-sign-on page and, after each finished load, either ignores the result or runs a
 * script that reads four element values and emits them. Each judged load ends in Judged, whether
 * or not values were emitted, so a waiting caller is not left hanging by a failed load.
 */
#include "windows/login/SAMLWebView.h"

#include <QPointer>
#include <QVariantList>
#include <QWebEnginePage>

#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "windows/login/SAMLPageAddress.h"

namespace ZEV {
namespace {

// null for a missing element, else its "value" attribute ("" when it has none).
const char* const kReadValues =
    "(function() {"
    "  function read(id) {"
    "    var element = document.getElementById(id);"
    "    if (!element) { return null; }"
    "    var value = element.getAttribute('value');"
    "    return value === null ? '' : value;"
    "  }"
    "  return [read('samlResponse'), read('emailAddress'), read('samlStatusCode'),"
    "          read('samlStatusMsg')];"
    "})()";

}  // namespace

SAMLWebView::SAMLWebView(QWidget* parent) : QWebEngineView(parent) {
  setObjectName(QStringLiteral("samlWebView"));
  connect(this, &QWebEngineView::loadFinished, this, &SAMLWebView::OnLoadFinished);
}

void SAMLWebView::LoadPage(const QUrl& page) {
  page_ = page;
  load(page);
}

// The count goes up before the signal, so a connected slot already sees the new number.
void SAMLWebView::Judged() {
  ++pagesJudged_;
  emit pageJudged();
}

void SAMLWebView::OnLoadFinished(bool ok) {
  const QUrl loaded = url();
  if (!ok || !SAMLPageAddress::IsSameOrigin(page_, loaded)) {
    ZEVLOG_WRITE(ZEVLOG::kDetail, ZEVLOG::kSignIn,
                 L"Single sign-on: a page of another origin or a failed load hands over nothing");
    Judged();
    return;
  }
  // The script's answer arrives later, when the view may already be deleted; the guarded pointer
  // then reads as null.
  const QPointer<SAMLWebView> self(this);
  const QUrl expected = page_;
  page()->runJavaScript(QString::fromLatin1(kReadValues), [self, expected](const QVariant& result) {
    if (!self) {
      return;
    }
    // The frame may have moved on while the script ran.
    const QVariantList values = result.toList();
    // A failed script gives an empty list and so fails the size test. Comparing with page_ drops
    // the answer if LoadPage was called with another page meanwhile.
    if (values.size() == 4 && SAMLPageAddress::IsSameOrigin(expected, self->url()) &&
        expected == self->page_) {
      emit self->pageValuesRead(!values[0].isNull(), values[0].toString(), values[1].toString(),
                                values[2].toString(), values[3].toString());
    }
    self->Judged();
  });
}

}  // namespace ZEV
