#pragma once

#include <QLineEdit>
#include <QSet>
#include <QString>
#include <QStringList>
#include <boost/shared_ptr.hpp>
#include <optional>

class QCompleter;
class QStringListModel;

namespace ZEV {

class SharedUsersList;

// The invitees of the share window: addresses separated by commas, one token each, with a
// completion list for the token under the caret. Candidates come from the contact list; the
// folder's participants and the tokens already entered are never offered.
//
// Thread contract: main thread only.
class EmailTokenField : public QLineEdit {
  Q_OBJECT

 public:
  explicit EmailTokenField(QWidget* parent = nullptr);
  ~EmailTokenField() override;

  // The tokens as typed (blanks around them dropped), empty ones left out.
  QStringList tokens() const;

  // The completions for a typed prefix, in the contact list's order.
  QStringList completionsForSubstring(const QString& substring);

  // The participants of the folder shown; a non-owner's field has none.
  void setSharedUsersList(boost::shared_ptr<SharedUsersList> users);
  void resetSharedUsersList();
  // The participants' addresses; empty without a participant list.
  const QSet<QString>& checkDataSet();
  // Adds every token in the field to the set.
  void combineWithNewInvitees(QSet<QString>& set) const;

  QCompleter* completer() const { return mCompleter; }

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // The token the caret is in: its start and its text up to the caret.
  int currentTokenStart() const;
  void offerCompletions();
  void insertCompletion(const QString& completion);

  QCompleter* mCompleter = nullptr;
  QStringListModel* mCompletions = nullptr;
  boost::shared_ptr<SharedUsersList> mSharedUsersList;
  std::optional<QSet<QString>> mCheckDataSet;
};

}  // namespace ZEV
