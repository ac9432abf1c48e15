/*
 * Offers completions while the user types a comma-separated list of addresses. An edit leads to
 * offerCompletions(), which cuts out the text between the last comma and the caret, asks
 * completionsForSubstring() for candidates and fills the popup's model. Choosing an entry replaces
 * the whole token through insertCompletion(). The participants' addresses are cached until the
 * participant list is set or reset.
 */
#include "windows/sharewindow/EmailTokenField.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QStringListModel>

#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "windows/share/SharedUsersList.h"
#include "windows/sharewindow/ContactList.h"

namespace ZEV {

EmailTokenField::EmailTokenField(QWidget* parent)
    : QLineEdit(parent),
      mCompleter(new QCompleter(this)),
      mCompletions(new QStringListModel(this)) {
  // The list is already filtered and ordered: the completer shows it as it is.
  mCompleter->setModel(mCompletions);
  mCompleter->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
  mCompleter->setWidget(this);
  connect(mCompleter, qOverload<const QString&>(&QCompleter::activated), this,
          &EmailTokenField::insertCompletion);
  // textEdited fires for the user's edits but not for setText(), so insertCompletion() does not
  // open the list again.
  connect(this, &QLineEdit::textEdited, this, &EmailTokenField::offerCompletions);
}

EmailTokenField::~EmailTokenField() { ContactList::done(); }

QStringList EmailTokenField::tokens() const {
  QStringList found;
  for (const QString& token : text().split(QLatin1Char(','))) {
    const QString trimmed = token.trimmed();
    if (!trimmed.isEmpty()) {
      found << trimmed;
    }
  }
  return found;
}

QStringList EmailTokenField::completionsForSubstring(const QString& substring) {
  // A non-owner's field has no participant list: nothing to exclude beyond the tokens.
  QSet<QString> excluded = checkDataSet();
  // excluded is a copy, so the tokens added here stay out of the cached participant set. The token
  // being typed is among them, which means an address already typed in full is not offered.
  combineWithNewInvitees(excluded);
  QStringList offered;
  for (const QString& candidate : ContactList::emails(substring)) {
    if (!ContactList::BeginsWithIgnoringCaseAndDiacritics(candidate, substring)) {
      continue;
    }
    ZEVLOG_WRITE(ZEVLOG::kVerbose, ZEVLOG::kShareInterface,
                 L"Filtering testing email: " << candidate.toStdWString());
    if (!excluded.contains(candidate)) {
      offered << candidate;
    }
  }
  return offered;
}

void EmailTokenField::setSharedUsersList(boost::shared_ptr<SharedUsersList> users) {
  mSharedUsersList = std::move(users);
  // The cache belongs to the previous list; without this reset its participants would go on being
  // excluded.
  mCheckDataSet.reset();
}

void EmailTokenField::resetSharedUsersList() {
  mSharedUsersList.reset();
  mCheckDataSet.reset();
}

const QSet<QString>& EmailTokenField::checkDataSet() {
  // An empty optional means "not built yet", while an empty set is a valid result. Participants
  // added to the same list later are not picked up until the cache is reset.
  if (!mCheckDataSet) {
    mCheckDataSet.emplace();
    if (mSharedUsersList) {
      for (long i = 0; i < mSharedUsersList->Count(); ++i) {
        mCheckDataSet->insert(QString::fromStdWString(mSharedUsersList->User(i).Email()));
      }
    }
  }
  return *mCheckDataSet;
}

void EmailTokenField::combineWithNewInvitees(QSet<QString>& set) const {
  for (const QString& token : tokens()) {
    set.insert(token);
  }
}

void EmailTokenField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  deselect();
  setCursorPosition(text().size());
}

int EmailTokenField::currentTokenStart() const {
  // In "a, bo" with the caret at 5, the comma is found at 1 and the token starts at 2. With no
  // comma the search gives -1, hence start 0.
  return text().lastIndexOf(QLatin1Char(','), cursorPosition() - 1) + 1;
}

void EmailTokenField::offerCompletions() {
  const int start = currentTokenStart();
  const QString typed = text().mid(start, cursorPosition() - start).trimmed();
  const QStringList offered = typed.isEmpty() ? QStringList() : completionsForSubstring(typed);
  mCompletions->setStringList(offered);
  if (offered.isEmpty()) {
    mCompleter->popup()->hide();
    return;
  }
  mCompleter->complete();
}

void EmailTokenField::insertCompletion(const QString& completion) {
  const int start = currentTokenStart();
  // The token's tail behind the caret is replaced as well, up to the next comma or the end of the
  // text.
  int end = text().indexOf(QLatin1Char(','), cursorPosition());
  if (end < 0) {
    end = text().size();
  }
  QString updated = text();
  const QString replacement = (start > 0 ? QStringLiteral(" ") : QString()) + completion + ", ";
  updated.replace(start, end - start, replacement);
  setText(updated);
  setCursorPosition(start + replacement.size());
}

}  // namespace ZEV
