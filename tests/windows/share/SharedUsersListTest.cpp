// The participant list read from folder-information answers, and its edit flags.

#include <gtest/gtest.h>

#include <boost/property_tree/exceptions.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "windows/share/SharedUsersList.h"

namespace {

using Tree = boost::property_tree::wptree;

// Wraps the fragment in the elements around a participant list. Entries are read whatever their
// element is called, which is why some rows use the shorter "p". Markup that is not well formed
// makes read_xml throw.
boost::shared_ptr<Tree> Folder(const std::wstring& participants) {
  std::wistringstream xml(L"<folder><participantList><participants>" + participants +
                          L"</participants></participantList></folder>");
  boost::shared_ptr<Tree> tree(new Tree);
  boost::property_tree::read_xml(xml, *tree);
  return tree;
}

// name|email|status|canWrite|id|workspace|account
std::wstring Describe(const ZEV::SharedUser& user) {
  // Puts the fields into one string so that a failed comparison shows the whole participant. An
  // entry with nothing but self gives "|Unknown|INVITED|r|0|0|", which spells out the defaults.
  return user.Name() + L"|" + user.Email() + L"|" + user.Status() + L"|" +
         (user.CanWrite() ? L"w" : L"r") + L"|" + user.UserId() + L"|" +
         user.ParticipantsWorkspaceId() + L"|" + user.UserAccountId();
}

// Given to the list as the owner's workspace. It equals the workspace in ownEntry, and that match
// is what makes IsOwner true.
constexpr const wchar_t* kOwnerWorkspace = L"W1";

TEST(SharedUsersListTest, ReadsParticipantsWithTheirDefaults) {
  struct Row {
    const char* what;
    std::wstring participants;
    bool isOwner;
    std::vector<std::wstring> users;
  };
  const std::wstring ownEntry =
      L"<participant id='P0'><self>true</self><participantWorkspaceId>W1</participantWorkspaceId>"
      L"<email>me@x.com</email><canInvite>true</canInvite></participant>";
  // Ownership needs both self and the owner's workspace, so W2 or no workspace gives false. In the
  // last row the document says ACCEPTED and canWrite false, but workspace W1 turns this into OWNER
  // with write access.
  const std::vector<Row> rows = {
      {"own entry of the owner only", ownEntry, true, {}},
      {"own entry of someone else",
       L"<participant><self>true</self><participantWorkspaceId>W2</participantWorkspaceId>"
       L"</participant>",
       false,
       {}},
      {"own entry without workspace", L"<participant><self>true</self></participant>", false, {}},
      {"first name only",
       ownEntry + L"<participant id='P1'><self>false</self><firstName>Ann</firstName>"
                  L"<email>ann@x.com</email><status>ACCEPTED</status><canWrite>true</canWrite>"
                  L"<participantWorkspaceId>W7</participantWorkspaceId>"
                  L"<userAccountId>U7</userAccountId></participant>",
       true,
       {L"Ann|ann@x.com|ACCEPTED|w|P1|W7|U7"}},
      {"both names, last name only, neither",
       ownEntry + L"<p><self>false</self><firstName>Ann</firstName><lastName>Lee</lastName></p>"
                  L"<p><self>false</self><lastName>Lee</lastName></p>"
                  L"<p><self>false</self></p>",
       true,
       {L"Ann Lee|Unknown|INVITED|r|0|0|", L"Lee|Unknown|INVITED|r|0|0|",
        L"|Unknown|INVITED|r|0|0|"}},
      {"only exactly true writes",
       L"<p><self>false</self><canWrite>TRUE</canWrite><email>b@x.com</email></p>",
       false,
       {L"|b@x.com|INVITED|r|0|0|"}},
      {"the owner's workspace shows the owner, whatever the document says",
       ownEntry + L"<p id='P9'><self>false</self><email>boss@x.com</email>"
                  L"<status>ACCEPTED</status><canWrite>false</canWrite>"
                  L"<participantWorkspaceId>W1</participantWorkspaceId></p>",
       true,
       {L"|boss@x.com|OWNER|w|P9|W1|"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ZEV::SharedUsersList list(Folder(row.participants), kOwnerWorkspace);
    EXPECT_EQ(row.isOwner, list.IsOwner());
    std::vector<std::wstring> users;
    for (long i = 0; i < list.Count(); ++i) {
      users.push_back(Describe(list.User(i)));
    }
    EXPECT_EQ(row.users, users);
  }
}

TEST(SharedUsersListTest, AnswerWithoutParticipantsOrSelfIsRefused) {
  // The first answer has a participant without self, the second is an empty tree without the list
  // itself. Neither is treated as an empty list; both throw from the constructor.
  const std::vector<boost::shared_ptr<Tree>> answers = {
      Folder(L"<p><email>a@x.com</email></p>"),
      boost::shared_ptr<Tree>(new Tree),
  };
  for (const auto& answer : answers) {
    EXPECT_THROW(ZEV::SharedUsersList(answer, kOwnerWorkspace),
                 boost::property_tree::ptree_bad_path);
  }
}

TEST(SharedUsersListTest, EditsTravelThroughCopiesAndFlagsStaySeparate) {
  ZEV::SharedUsersList list;
  EXPECT_FALSE(list.IsOwner());
  // The first and third entries share an address, for the lookup below that must return the first.
  list.push_back(ZEV::SharedUser(L"Ann", L"ann@x.com", L"ACCEPTED", true, L"P1", L"W7", L"U7"));
  list.push_back(ZEV::SharedUser(L"Bob", L"bob@x.com", L"INVITED", false, L"P2", L"0", L""));
  list.push_back(ZEV::SharedUser(L"Ann2", L"ann@x.com", L"INVITED", false, L"P3", L"0", L""));

  // Setting the permission it already has still marks it updated; removal does not.
  ZEV::SharedUser ann = list.User(0);
  // The order matters: the removal flag is set first, so the next check can show that it does not
  // count as an update before SetCanWrite sets the other flag.
  ann.SetRemove(true);
  EXPECT_FALSE(ann.IsUserUpdated());
  ann.SetCanWrite(true);
  EXPECT_TRUE(ann.IsUserUpdated());
  EXPECT_FALSE(list.User(0).Remove());  // a copy until written back
  list.SetUser(ann, 0);
  EXPECT_TRUE(list.User(0).Remove());
  EXPECT_TRUE(list.User(0).IsUserUpdated());
  // Writing back index 0 leaves its neighbour untouched.
  EXPECT_FALSE(list.User(1).IsUserUpdated());

  EXPECT_EQ(0, list.GetUserIndex(L"ann@x.com"));  // the first of two
  EXPECT_EQ(1, list.GetUserIndex(L"bob@x.com"));
  // The comparison is exact, so a different case is not found, and neither is an empty address.
  EXPECT_EQ(-1, list.GetUserIndex(L"Bob@x.com"));
  EXPECT_EQ(-1, list.GetUserIndex(L""));

  // With three entries the valid indexes are 0 to 2, so these are the nearest values outside. The
  // -1 of a failed lookup therefore throws when it is used unchecked.
  for (const long index : {-1L, 3L}) {
    EXPECT_THROW(list.User(index), std::out_of_range);
    EXPECT_THROW(list.SetUser(ann, index), std::out_of_range);
  }
}

}  // namespace
