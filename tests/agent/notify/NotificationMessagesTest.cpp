// The texts of notifications and their small markup.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/notify/NotificationMarkup.h"
#include "agent/notify/NotificationMessages.h"

namespace {

// The exact tag that opens a highlighted span. It is spelled out here, so a change of the tag in
// the builders or in the markup functions makes these tests fail.
const std::wstring B = L"<b class=\"highlighted\">";
const std::wstring E = L"</b>";

// For the folder texts, the two flags work together. With true, true the added, renamed or deleted
// folder is itself called shared, while false, true says that it went into the shared folder named
// by the second argument. A move differs: with true, true the shared folder is the target.
TEST(NotificationMessagesTest, BuildersGiveTheirExactTexts) {
  struct Case {
    std::wstring built;
    std::wstring expected;
  };
  const std::wstring name24 = L"abcdefghijklmnopqrst.txt";   // 24 characters: kept
  // The first 18 letters, three dots and the ending .txt make 18 + 3 + 4 = 25 characters, so only
  // "stu" gives way to the dots. A folder name has no ending to keep: of its 26 letters below, 22
  // stay before the dots.
  const std::wstring name25 = L"abcdefghijklmnopqrstu.txt";  // 25: shortened to 25
  // A summary leaves out the counts that are zero, joins two with "and" and three with commas, and
  // keeps the plural even for one ("1 files"). The reminder of added folders gives an empty text
  // for zero.
  const std::vector<Case> cases = {
      {ZEV::FileAddedMessage(name24, L"F", false), B + name24 + E + L" was added to Tarnwick"},
      {ZEV::FileAddedMessage(name25, L"F", false),
       B + L"abcdefghijklmnopqr....txt" + E + L" was added to Tarnwick"},
      {ZEV::FileAddedMessage(L"a.txt", L"Team", true),
       B + L"a.txt" + E + L" was added to shared folder " + B + L"Team" + E + L" in Tarnwick"},
      {ZEV::FileDeletedMessage(L"a.txt", L"Team", true),
       B + L"a.txt" + E + L" in shared folder " + B + L"Team" + E + L" was deleted from Tarnwick"},
      {ZEV::FileSummaryMessage(0, 2, 3),
       B + L"2 files" + E + L" were deleted and " + B + L"3 files" + E +
           L" were modified in Tarnwick"},
      {ZEV::FileSummaryMessage(1, 0, 4),
       B + L"1 files" + E + L" were added and " + B + L"4 files" + E +
           L" were modified in Tarnwick"},
      {ZEV::FileSummaryMessage(2, 0, 0), B + L"2 files" + E + L" were added in Tarnwick"},
      {ZEV::FileSummaryMessage(3, 1, 2),
       B + L"3 files" + E + L" were added, " + B + L"1 files" + E + L" were deleted, and " + B +
           L"2 files" + E + L" were modified in Tarnwick"},
      {ZEV::FolderSummaryMessage(0, 1), B + L"1 folders" + E + L" were deleted in Tarnwick"},
      {ZEV::FolderSummaryMessage(2, 1),
       B + L"2 folders" + E + L" were added and " + B + L"1 folders" + E +
           L" were deleted in Tarnwick"},
      {ZEV::RecentlyAddedFolderSummaryMessage(0), L""},
      {ZEV::RecentlyAddedFolderSummaryMessage(2),
       B + L"2 folders" + E + L" were added to Tarnwick. Click to sync the folders"},
      // Two blanks, whether or not the folder is at the top.
      {ZEV::FolderDeletedMessage(L"Old", L"P", false, false),
       L"Folder " + B + L"Old" + E + L"  was deleted from Tarnwick"},
      {ZEV::FolderDeletedMessage(L"Old", L"P", true, false),
       L"Folder " + B + L"Old" + E + L"  was deleted from Tarnwick"},
      {ZEV::FolderDeletedMessage(L"Old", L"P", true, true),
       L"The shared folder " + B + L"Old" + E + L" was deleted in Tarnwick"},
      {ZEV::FolderMovedMessage(L"M", L"Team", true, true),
       L"Folder " + B + L"M" + E + L" was moved to shared folder " + B + L"Team" + E},
      {ZEV::FolderMovedMessage(L"M", L"P", true, false),
       L"Folder " + B + L"M" + E + L" was moved to Tarnwick"},
      {ZEV::FolderAddedMessage(L"abcdefghijklmnopqrstuvwxyz", L"P", true, true),
       L"Shared Folder " + B + L"abcdefghijklmnopqrstuv..." + E + L" was added to Tarnwick"},
      {ZEV::FolderAddedMessage(L"A", L"Team", false, true),
       L"Folder " + B + L"A" + E + L" was added to shared folder " + B + L"Team" + E +
           L" in Tarnwick"},
      {ZEV::FolderModifiedMessage(L"A", L"P", true, false),
       L"Folder " + B + L"A" + E + L" was modified in Tarnwick"},
      {ZEV::FolderRenamedMessage(L"A", L"P", true, true),
       L"Shared Folder " + B + L"A" + E + L" was renamed in Tarnwick"},
      {ZEV::NoInternetConnectionMessage(),
       L"There is no internet connection.  Please reconnect to the Internet"},
      {ZEV::FolderFileLimitMessage(L"Big", L"1000"),
       L"You have more than 1000 files in " + B + L"Big" + E +
           L". Please move some files to another folder to continue sync."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, c.built);
  }
}

// The builders escape a name before they put their own tags round it, so the only real tags in a
// text are theirs.
TEST(NotificationMessagesTest, NamesCannotOpenOrCloseSpans) {
  const std::wstring text = ZEV::FileAddedMessage(L"<b>&x", L"F", false);
  EXPECT_EQ(B + L"&lt;b&gt;&amp;x" + E + L" was added to Tarnwick", text);
  // The tags go first and the entities are decoded once. That order matters: a name decoded before
  // the tags are removed would lose its own "<b>".
  EXPECT_EQ(L"<b>&x was added to Tarnwick", ZEV::NotificationMarkup::PlainText(text));
  // The highlighted tag becomes a bare b tag and the entities stay, because the result is still
  // read as HTML.
  EXPECT_EQ(L"<b>&lt;b&gt;&amp;x</b> was added to Tarnwick",
            ZEV::NotificationMarkup::BoldHtml(text));
  // An entity in a name stays what the user typed.
  EXPECT_EQ(L"&lt; was added to Tarnwick",
            ZEV::NotificationMarkup::PlainText(ZEV::FileAddedMessage(L"&lt;", L"F", false)));
}

TEST(NotificationMessagesTest, SpansSplitAsShown) {
  using Segment = ZEV::NotificationMarkup::Segment;
  // Writes the segments as one string with the bold ones in brackets, so a whole split can be
  // compared at once. Neighbouring plain segments run together: "ab" does not tell whether it came
  // as one piece or two.
  auto split = [](const std::wstring& text) {
    std::wstring shape;
    for (const Segment& s : ZEV::NotificationMarkup::Split(text)) {
      shape += (s.bold ? L"[" + s.text + L"]" : s.text);
    }
    return shape;
  };
  EXPECT_EQ(L"[a]b[c]", split(B + L"a" + E + L"b" + B + L"c"));  // unclosed runs to the end
  // Text before, inside and after a span keeps its order, and the tags themselves are in no
  // segment.
  EXPECT_EQ(L"x[y]z", split(L"x" + B + L"y" + E + L"z"));
  EXPECT_EQ(L"ab", split(L"a" + E + L"b"));  // a stray closing tag is not text
  EXPECT_EQ(L"plain", split(L"plain"));
}

}  // namespace
