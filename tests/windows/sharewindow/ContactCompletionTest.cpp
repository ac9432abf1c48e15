// ctest-label: component
// Completion of invitees from the contacts in a real participants.db in the test's home.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCompleter>

#include "agent/AgentTestSupport.h"
#include "foundation/TestAppManager.h"
#include "windows/sharewindow/ContactList.h"
#include "windows/sharewindow/EmailTokenField.h"
#include "windows/sharewindow/ShareWindowTestSupport.h"

namespace {

using ZEV::ContactList;

class ContactCompletionTest : public testing::Test {
 protected:
  void SetUp() override {
    // Qt widgets need an application object, and the tests create an EmailTokenField.
    ZEVTest::TestApplication();
    // Contacts are forgotten before and after each test, so none depends on what another stored.
    ZEVTest::ForgetContacts();
  }
  void TearDown() override { ZEVTest::ForgetContacts(); }

  static void Store(std::initializer_list<const char*> emails) {
    for (const char* email : emails) {
      ContactList::addContact(QString::fromUtf8(email), QString());
    }
  }
  static std::vector<std::string> Texts(const QStringList& list) {
    std::vector<std::string> texts;
    for (const QString& text : list) {
      texts.push_back(text.toStdString());
    }
    return texts;
  }

  ZEVTest::ScopedTestAppManager appManager_;
};

TEST_F(ContactCompletionTest, StoredAddressesMatchIgnoringCaseAndAccents) {
  Store({"Élise@x.org", "eliot@y.net", "ann@x.org", "bob@x.org"});
  Store({"ann@x.org"});  // stored again: still one row, offered once
  struct Row {
    const char* typed;
    std::vector<std::string> offered;
  };
  // The typed text must start the address, so "x.org" finds nothing and an empty text finds
  // everything. Sorting ignores accents as well: "eliot" comes before "Élise" because "o" precedes
  // "s" at the fourth letter.
  const Row rows[] = {
      {"eli", {"eliot@y.net", "Élise@x.org"}},
      {"ÉLI", {"eliot@y.net", "Élise@x.org"}},
      {"elis", {"Élise@x.org"}},
      {"A", {"ann@x.org"}},
      {"x.org", {}},
      {"", {"ann@x.org", "bob@x.org", "eliot@y.net", "Élise@x.org"}},
  };
  ZEV::EmailTokenField field;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(Texts(field.completionsForSubstring(QString::fromUtf8(row.typed))), row.offered);
  }
  // Five stores made four rows. Contacts keep the order of storing, counted from 0, so index 2 is
  // ann and not the third in alphabetical order.
  EXPECT_EQ(ContactList::count(), 4);
  EXPECT_EQ(ContactList::contact(2).first.toStdString(), "ann@x.org");
}

TEST_F(ContactCompletionTest, ParticipantsAndEnteredTokensAreNeverOffered) {
  Store({"ann@x.org", "anna@x.org", "anton@x.org"});
  ZEV::EmailTokenField field;
  field.setSharedUsersList(
      ZEVTest::Participants(true, {{"anna@x.org", "ACCEPTED", true, "a2", ""}}));
  // "an" is the token being typed and matches three contacts. Anna is a participant and anton is
  // already entered, which leaves ann.
  field.setText("Bob <bob@x.org>, anton@x.org, an");
  EXPECT_EQ(Texts(field.completionsForSubstring("an")), std::vector<std::string>{"ann@x.org"});

  // A non-owner's field has no participant list: only the tokens are left out.
  field.resetSharedUsersList();
  EXPECT_EQ(Texts(field.completionsForSubstring("an")),
            (std::vector<std::string>{"ann@x.org", "anna@x.org"}));
}

TEST_F(ContactCompletionTest, StoresReachTheNextCompletion) {
  ZEV::EmailTokenField field;
  // Asking before the store matters: a result remembered from this empty lookup would hide carol
  // afterwards.
  EXPECT_TRUE(field.completionsForSubstring("c").isEmpty());
  Store({"carol@x.org"});
  EXPECT_EQ(Texts(field.completionsForSubstring("c")), std::vector<std::string>{"carol@x.org"});
}

TEST_F(ContactCompletionTest, ChoosingACompletionReplacesTheTokenUnderTheCaret) {
  Store({"carol@x.org"});
  ZEV::EmailTokenField field;
  field.setText("ann@x.org, ca");
  // The caret selects the token to replace, here "ca" at the end.
  field.setCursorPosition(field.text().size());
  // setText does not emit textEdited, so the signal a keystroke would cause is sent by hand to
  // fill the completer.
  emit field.textEdited(field.text());
  ASSERT_EQ(field.completer()->model()->rowCount(), 1);
  emit field.completer()->activated(QStringLiteral("carol@x.org"));
  // The separator added after the address readies the field for the next one and does not count as
  // a token of its own.
  EXPECT_EQ(field.text().toStdString(), "ann@x.org, carol@x.org, ");
  EXPECT_EQ(Texts(field.tokens()), (std::vector<std::string>{"ann@x.org", "carol@x.org"}));
}

}  // namespace
