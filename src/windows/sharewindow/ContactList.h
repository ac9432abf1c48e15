#pragma once

#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

namespace ZEV {

// The contacts the user has invited before (participants.db) as completion candidates: a
// process-wide cache loaded on first use and dropped by done() and by every store, so that
// the next use reads the database again. Each database operation opens its own connection.
// A database that cannot be read gives no stored candidates; failed stores are logged only.
//
// This platform has no system address book: its candidates are always none.
//
// Thread contract: main thread only; no lock.
class ContactList {
 public:
  // Address and name.
  using Contact = QPair<QString, QString>;

  static ContactList& contactList();

  // The candidates for the typed text: stored addresses that begin with it, ignoring letter
  // case and accents, and the address book's, each once, sorted ignoring letter case.
  static QStringList emails(const QString& text);
  static void addContact(const QString& email, const QString& name);
  static void updateContact(const QString& email, const QString& name);
  // The stored contact at the index (an empty pair outside the list).
  static Contact contact(int index);
  // The number of stored contacts (loads them first).
  static int count();
  // Drops the loaded contacts.
  static void done();

  // Whether text begins with prefix when letter case and accents are ignored.
  static bool BeginsWithIgnoringCaseAndDiacritics(const QString& text, const QString& prefix);

  // The loaded addresses that begin with the text (as above), in table order.
  QStringList emailsZEV(const QString& text);
  // Adds the address book's addresses for the text: none here.
  void emailsAAB(QSet<QString>& emails, const QString& text);

  void fillContacts();
  void checkContactsOut();
  void clearContacts();
  // The number of loaded contacts.
  int loadedCount() const { return mEmails.size(); }

 private:
  ContactList() = default;
  template <class Operation>
  static void Store(const wchar_t* failure, Operation operation);

  bool mLoaded = false;
  QStringList mEmails;
  QStringList mNames;
};

}  // namespace ZEV
