/*
 * Keeps the stored participants in memory as two parallel lists and answers prefix searches from
 * them. Reads go through checkContactsOut(), which fills the lists from the database when they are
 * not loaded. Writes go straight to the database through Store() and then empty the lists, so the
 * next read sees the change. Database exceptions are logged here and do not reach callers.
 */
#include "windows/sharewindow/ContactList.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "foundation/AppManagerBase.h"
#include "foundation/IConfiguration.h"
#include "foundation/Log.h"
#include "foundation/LogAreas.h"
#include "localdb/SQLiteParticipantDatabase.h"

namespace ZEV {
namespace {

std::wstring DatabasePath() {
  return AppManager()->GetConfiguration()->GetParticipantDatabaseFilespec();
}

// Decomposed, without the combining marks, case-folded: "Élise" and "elise" compare equal.
QString Folded(const QString& text) {
  // Decomposition splits "é" into "e" and a combining accent; the loop then drops the accent as a
  // non-spacing mark. Without this step the precomposed letter would pass through unchanged.
  const QString decomposed = text.normalized(QString::NormalizationForm_D);
  QString folded;
  folded.reserve(decomposed.size());
  for (const QChar c : decomposed) {
    if (c.category() != QChar::Mark_NonSpacing) {
      folded += c;
    }
  }
  return folded.toCaseFolded();
}

}  // namespace

ContactList& ContactList::contactList() {
  // Created on first use and not deleted, so it stays usable during static destruction at exit.
  static ContactList* list = new ContactList;
  return *list;
}

bool ContactList::BeginsWithIgnoringCaseAndDiacritics(const QString& text, const QString& prefix) {
  return Folded(text).startsWith(Folded(prefix));
}

QStringList ContactList::emails(const QString& text) {
  QSet<QString> candidates;
  // count() also loads the contacts, so the size is known before the search.
  candidates.reserve(count());
  for (const QString& email : contactList().emailsZEV(text)) {
    candidates.insert(email);
  }
  contactList().emailsAAB(candidates, text);
  QStringList sorted(candidates.begin(), candidates.end());
  // Addresses that differ only in case are separate set entries and compare equal here, so their
  // order relative to each other is not fixed.
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  return sorted;
}

template <class Operation>
void ContactList::Store(const wchar_t* failure, Operation operation) {
  try {
    SQLiteParticipantDatabase database(DatabasePath());
    operation(database);
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kShareInterface, failure);
  }
  // Runs after a failure too: the cache is dropped whether or not the operation succeeded.
  contactList().clearContacts();
}

void ContactList::addContact(const QString& email, const QString& name) {
  Store(L"addContact failed", [&](SQLiteParticipantDatabase& database) {
    database.CreateParticipant(email.toStdWString(), name.toStdWString());
  });
}

void ContactList::updateContact(const QString& email, const QString& name) {
  Store(L"updateContact failed", [&](SQLiteParticipantDatabase& database) {
    database.UpdateParticipant(email.toStdWString(), name.toStdWString());
  });
}

ContactList::Contact ContactList::contact(int index) {
  ContactList& list = contactList();
  list.checkContactsOut();
  if (index < 0 || index >= list.mEmails.size()) {
    return Contact();
  }
  // One index serves both lists because fillContacts() appends to them in pairs and
  // clearContacts() empties them together.
  return Contact(list.mEmails[index], list.mNames[index]);
}

int ContactList::count() {
  contactList().checkContactsOut();
  return contactList().loadedCount();
}

void ContactList::done() { contactList().clearContacts(); }

QStringList ContactList::emailsZEV(const QString& text) {
  checkContactsOut();
  QStringList found;
  for (const QString& email : mEmails) {
    if (BeginsWithIgnoringCaseAndDiacritics(email, text)) {
      found << email;
    }
  }
  return found;
}

void ContactList::emailsAAB(QSet<QString>&, const QString&) {}

void ContactList::fillContacts() {
  try {
    std::vector<Participant> participants;
    SQLiteParticipantDatabase(DatabasePath()).GetParticipants(participants);
    // Set only once the read has returned. If opening or reading throws, the flag stays false; an
    // empty table still counts as loaded and is not read again at each use.
    mLoaded = true;
    mEmails.reserve(static_cast<int>(participants.size()));
    mNames.reserve(static_cast<int>(participants.size()));
    for (const Participant& participant : participants) {
      mEmails << QString::fromStdWString(participant.GetEmail());
      mNames << QString::fromStdWString(participant.GetName());
    }
  } catch (...) {
    // Not loaded: the next use tries again.
    ZEVLOG_WRITE(ZEVLOG::kDebugLevel, ZEVLOG::kShareInterface, L"fillContacts failed");
  }
}

void ContactList::checkContactsOut() {
  if (!mLoaded) {
    fillContacts();
  }
}

void ContactList::clearContacts() {
  mLoaded = false;
  mEmails.clear();
  mNames.clear();
}

}  // namespace ZEV
