// How typed invitees become addresses, and the mail links made of server-given addresses.

#include <gtest/gtest.h>

#include "windows/sharewindow/EmailAddressRules.h"
#include "windows/sharewindow/MailLink.h"

namespace {

using ZEV::EmailAddressRules;

TEST(EmailAddressRules, TokensAreTrimmedThenValidatedAsAWhole) {
  struct Row {
    const char* token;
    const char* address;
    bool valid;
  };
  const Row rows[] = {
      {"ann@x.org", "ann@x.org", true},
      {"  ann@x.org\n", "ann@x.org", true},
      {"Ann <ann@x.org>", "ann@x.org", true},
      {"Ann <ann@x.org", "ann@x.org", true},
      {"<ann@x.org> trailing", "ann@x.org", true},
      {"<a b@x.org>", "a b@x.org", false},
      {"< ann@x.org>", " ann@x.org", false},
      {"ann.lee-ho_x@mail.x.org", "ann.lee-ho_x@mail.x.org", true},
      {"anne@bücher.de", "anne@bücher.de", true},
      {"ann@@x.org", "ann@@x.org", false},
      {"ann@x@y.org", "ann@x@y.org", false},
      {"ann", "ann", false},
      {"ann@x", "ann@x", false},
      {"ann@x.o", "ann@x.o", false},
      {"a!b@x.org", "a!b@x.org", true},  // the unescaped dots match any character
      {"_ann@x.org", "_ann@x.org", false},
      {"ann@x.org junk", "ann@x.org junk", false},
      {"ann@x.org\njunk", "ann@x.org\njunk", false},
      {"", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.token);
    const QString address = EmailAddressRules::trimEmailAddress(QString::fromUtf8(row.token));
    EXPECT_EQ(address, QString::fromUtf8(row.address));
    EXPECT_EQ(EmailAddressRules::validEmailAddress(address), row.valid);
  }
}

// A failing match can backtrack through every way of splitting the name part: it ends, as
// invalid, instead of holding the window.
TEST(EmailAddressRules, PathologicalInputEndsAsInvalid) {
  // The name part is a long run of valid letters, and "-" cannot complete a domain, so the match
  // has to fail.
  EXPECT_FALSE(EmailAddressRules::validEmailAddress(QString(64, QLatin1Char('a')) + "@-"));
}

TEST(MailLink, EveryAddressStaysOneRecipient) {
  struct Row {
    QStringList addresses;
    const char* link;
  };
  const Row rows[] = {
      {{"ann@x.org"}, "mailto:ann@x.org,"},
      {{"ann@x.org", "bob@y.net"}, "mailto:ann@x.org,bob@y.net,"},
      {{"x@y.z?cc=e@v.il"}, "mailto:x@y.z%3Fcc%3De@v.il,"},
      {{"a&b@x.org", "c,d@x.org"}, "mailto:a%26b@x.org,c%2Cd@x.org,"},
      {{"é@x.org"}, "mailto:%C3%A9@x.org,"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.link);
    EXPECT_EQ(ZEV::MailLink::ForAll(row.addresses).toStdString(), row.link);
  }
  // The link for a single address has no trailing comma, unlike the one for a list.
  EXPECT_EQ(ZEV::MailLink::ForAddress("x@y.z?cc=e@v.il").toStdString(),
            "mailto:x@y.z%3Fcc%3De@v.il");
}

}  // namespace
