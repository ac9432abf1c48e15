// ctest-label: component
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "LogTestFiles.h"
#include "OptionTestSupport.h"
#include "foundation/Exceptions.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"
#include "foundation/LogFile.h"
#include "foundation/TextUtils.h"
#include "foundation/options/LimitOptionGetter.h"
#include "foundation/options/OptionLinkCheck.h"
#include "foundation/options/PolicyOptionGetter.h"
#include "foundation/options/URLOptionGetter.h"
#include "foundation/options/UserSettingsOptionGetter.h"

namespace {

using OptionTest::Answer;
using OptionTest::FakeOptionServer;
using ZEV::OptionMap;
using ZEV::OptionType;
using ZEVTest::LogText;

// Runs one refresh of a source that is due and returns what it gathered.
OptionMap Refresh(ZEV::OptionGetter& source) {
  // EXPECT rather than ASSERT, as ASSERT needs a function returning void. Options() empties the
  // source when it hands the map over, so callers work with the returned copy and do not ask the
  // source again.
  EXPECT_TRUE(source.Update());
  return source.Options();
}

// Type -> text, for comparing link maps.
std::map<int, std::wstring> Texts(const OptionMap& options) {
  // Keyed by int, so that the tables below can give option types as plain numbers.
  std::map<int, std::wstring> texts;
  for (const auto& option : options) {
    texts[option.first] = option.second.GetStringValue();
  }
  return texts;
}

std::map<int, unsigned long long> Values(const OptionMap& options) {
  std::map<int, unsigned long long> values;
  for (const auto& option : options) {
    values[option.first] = option.second.GetValue();
  }
  return values;
}

class OptionAnswersTest : public ::testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so recorded requests and set answers
  // start afresh.
  boost::shared_ptr<FakeOptionServer> server_ = boost::make_shared<FakeOptionServer>();
};

// ---- links ----

std::wstring Links(const std::wstring& body) {
  return L"<systemLinksResponse><systemLinks>" + body + L"</systemLinks></systemLinksResponse>";
}

// The text goes into the XML unescaped, so IDs and addresses passed here must not contain "&" or
// "<".
std::wstring Link(const std::wstring& id, const std::wstring& url) {
  return L"<link><id>" + id + L"</id><url>" + url + L"</url></link>";
}

TEST_F(OptionAnswersTest, LinksMapTheirIDsToOptionTypes) {
  std::wstring body;
  // ID 0 keeps type 0, and IDs 1 to 8 become the type ID + 11: link 4, for example, is stored as
  // type 15.
  for (int id = 0; id <= 8; ++id) {
    body += Link(std::to_wstring(id), L"https://w.test/" + std::to_wstring(id));
  }
  server_->SetAnswer(OptionTest::kLinksPath, Links(body));
  ZEV::URLOptionGetter source(server_, 24);
  const OptionMap options = Refresh(source);
  const std::map<int, std::wstring> expected = {
      {0, L"https://w.test/0"},  {12, L"https://w.test/1"}, {13, L"https://w.test/2"},
      {14, L"https://w.test/3"}, {15, L"https://w.test/4"}, {16, L"https://w.test/5"},
      {17, L"https://w.test/6"}, {18, L"https://w.test/7"}, {19, L"https://w.test/8"},
  };
  EXPECT_EQ(Texts(options), expected);
  // The option is filed under its type, 19, but still carries the link's own ID, 8.
  EXPECT_EQ(options.at(ZEV::kOptionLinkSSOLogin).GetID(), 8);
  EXPECT_TRUE(source.Options().empty()) << "Options() hands the map over once";
}

// Two kinds of trouble are told apart. An ID outside 0 to 8 or an unacceptable address drops that
// one link and reading goes on. A malformed ID or a missing url stops the reading, and what came
// before is kept: with IDs 1, "two" and 3, link 1 gives type 12 and link 3 is not reached.
TEST_F(OptionAnswersTest, LinkAnswersWithOddEntries) {
  struct Case {
    const char* what;
    std::wstring body;
    std::map<int, std::wstring> expected;
  };
  const Case cases[] = {
      {"ID 9 is skipped",
       Link(L"1", L"https://a.test/") + Link(L"9", L"https://b.test/"),
       {{12, L"https://a.test/"}}},
      {"ID 0", Link(L"0", L"https://a.test/"), {{0, L"https://a.test/"}}},
      {"negative ID skipped", Link(L"-1", L"https://a.test/"), {}},
      {"missing ID counts as 0",
       L"<link><url>https://a.test/</url></link>",
       {{0, L"https://a.test/"}}},
      {"a later link with the same ID wins",
       Link(L"4", L"https://old.test/") + Link(L"4", L"https://new.test/"),
       {{15, L"https://new.test/"}}},
      {"malformed ID ends the answer, earlier links stay",
       Link(L"1", L"https://a.test/") + Link(L"two", L"https://b.test/") +
           Link(L"3", L"https://c.test/"),
       {{12, L"https://a.test/"}}},
      {"missing url ends the answer",
       Link(L"1", L"https://a.test/") + L"<link><id>2</id></link>" + Link(L"3", L"https://c.test/"),
       {{12, L"https://a.test/"}}},
      {"comments between links are not links",
       Link(L"1", L"https://a.test/") + L"<!-- note -->" + Link(L"2", L"https://b.test/"),
       {{12, L"https://a.test/"}, {13, L"https://b.test/"}}},
      {"a plain-http link is ignored, the rest stays",
       Link(L"8", L"http://sso.example/loginSSO") + Link(L"1", L"https://a.test/"),
       {{12, L"https://a.test/"}}},
      {"loopback http is taken for test servers",
       Link(L"8", L"http://127.0.0.1:8080/loginSSO"),
       {{19, L"http://127.0.0.1:8080/loginSSO"}}},
      {"no links", L"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_->SetAnswer(OptionTest::kLinksPath, Links(c.body));
    // A new source for each case starts out due and holds nothing from the case before.
    ZEV::URLOptionGetter source(server_, 24);
    EXPECT_EQ(Texts(Refresh(source)), c.expected);
  }
}

TEST_F(OptionAnswersTest, LinkAnswerWithoutTheLinksElementGivesNothing) {
  // Both texts are well-formed XML, so it is the search for the element that fails: the first
  // lacks the list, and the second has it under another root.
  for (const wchar_t* xml : {L"<systemLinksResponse/>", L"<other><systemLinks/></other>"}) {
    server_->SetAnswer(OptionTest::kLinksPath, xml);
    ZEV::URLOptionGetter source(server_, 24);
    EXPECT_TRUE(Refresh(source).empty()) << xml;
  }
  // Refresh still saw Update() return true; the failure shows in the log and in the empty map.
  EXPECT_NE(LogText().find("OnCallCompleteException: "), std::string::npos);
}

TEST_F(OptionAnswersTest, IgnoredLinkIsLogged) {
  // The bad link comes first, so the single option left shows that reading went on after it.
  server_->SetAnswer(OptionTest::kLinksPath,
                     Links(Link(L"8", L"javascript:alert(1)") + Link(L"1", L"https://a.test/")));
  ZEV::URLOptionGetter source(server_, 24);
  EXPECT_EQ(Refresh(source).size(), 1u);
  EXPECT_NE(LogText().find("Ignoring web link 8: not an https address: javascript:alert(1)"),
            std::string::npos);
}

TEST(OptionLinkCheckTest, OnlyHttpsOrLoopbackHttp) {
  const std::pair<const wchar_t*, bool> cases[] = {
      {L"https://www.tarnwick.com", true},
      {L"https://www.tarnwick.com/loginSSO?x=1", true},
      {L"HTTPS://Host.Example:8443/p", true},
      {L"https://user@host.example/", true},
      {L"http://127.0.0.1/sso", true},
      {L"http://127.4.5.6:9000", true},
      {L"http://localhost:8080/x", true},
      {L"http://LOCALHOST", true},
      {L"http://[::1]:8080/x", true},
      {L"http://www.tarnwick.com", false},
      {L"http://127.0.0.1@evil.example/", false},
      {L"http://127.0.0.1.evil.example/", false},
      {L"http://127.0.0.256/", false},
      {L"http://128.0.0.1/", false},
      {L"http://localhost.evil.example/", false},
      {L"ftp://host.example/", false},
      {L"javascript:alert(1)", false},
      {L"file:///etc/passwd", false},
      {L"https://", false},
      {L"https:///path", false},
      {L"https://host.example/a b", false},
      {L"https://host.example/\n", false},
      {L"www.tarnwick.com", false},
      {L"", false},
  };
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(ZEV::IsAcceptableOptionLink(url), expected) << ZEV::WideToUTF8(url);
  }
}

// ---- user record ----

TEST_F(OptionAnswersTest, UserRecordGivesUpgradeAndPolicyFlags) {
  // Type 20 tells whether the record has a policy entry, and type 21 repeats the upgradable flag,
  // where "1" reads as true. A missing or malformed flag stores neither, even with a policy entry
  // present, so the flag has to be read before anything is stored.
  struct Case {
    const char* what;
    std::wstring xml;
    std::map<int, bool> expected;  // type -> enabled
  };
  const Case cases[] = {
      {"upgradable, with policies",
       L"<usersA2Response><user><upgradable>true</upgradable>"
       L"<policies><entry><key>39</key></entry></policies></user></usersA2Response>",
       {{20, true}, {21, true}}},
      {"not upgradable, no policy entry",
       L"<usersA2Response><user><upgradable>false</upgradable><policies/></user>"
       L"</usersA2Response>",
       {{20, false}, {21, false}}},
      {"numeric boolean",
       L"<usersA2Response><user><upgradable>1</upgradable></user></usersA2Response>",
       {{20, false}, {21, true}}},
      {"missing upgradable stores nothing",
       L"<usersA2Response><user><policies><entry/></policies></user></usersA2Response>",
       {}},
      {"malformed upgradable stores nothing",
       L"<usersA2Response><user><upgradable>maybe</upgradable></user></usersA2Response>",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_->SetAnswer(OptionTest::kUsersPath, c.xml);
    ZEV::UserSettingsOptionGetter source(server_, 24);
    // Set before the refresh, because Refresh expects a source that is due.
    source.SetSignedInState(true);
    std::map<int, bool> enabled;
    for (const auto& option : Refresh(source)) {
      enabled[option.first] = option.second.GetEnabled();
      // The user record can switch these options on or off but does not make them mandatory.
      EXPECT_FALSE(option.second.GetMandatory());
    }
    EXPECT_EQ(enabled, c.expected);
  }
}

// ---- policies ----

std::wstring Policies(const std::wstring& body) {
  return L"<getPoliciesResponse><policies>" + body + L"</policies></getPoliciesResponse>";
}

// The unit decides how the value is read: "bool" takes a number, while "list" and "domain" take
// text split at commas. The overwrite flag is turned round on the way: "false" makes the option
// mandatory.
std::wstring Policy(const std::wstring& id, const std::wstring& overwrite, const std::wstring& unit,
                    const std::wstring& value) {
  return L"<policy><items><attributes><itemId>" + id + L"</itemId><userOverwrite>" + overwrite +
         L"</userOverwrite><unit>" + unit + L"</unit><value>" + value +
         L"</value></attributes></items></policy>";
}

OptionMap RefreshPolicies(const boost::shared_ptr<FakeOptionServer>& server,
                          const std::wstring& body) {
  server->SetAnswer(OptionTest::kPoliciesPath, Policies(body));
  ZEV::PolicyOptionGetter source(server, 24);
  source.SetSignedInState(true);
  // Being signed in is not enough for this source: without this flag Update() makes no call and
  // the map would stay empty.
  source.SetHasPolicies(true);
  return Refresh(source);
}

TEST_F(OptionAnswersTest, BoolPolicyGivesEnabledAndMandatory) {
  // Value 0 means disabled, and a policy the user may not overwrite is mandatory.
  const OptionMap options = RefreshPolicies(server_, Policy(L"40", L"false", L"bool", L"0"));
  ASSERT_EQ(options.size(), 1u);
  const ZEV::OptionInformation& option = options.at(ZEV::kOptionPolicy40);
  EXPECT_EQ(option.GetOptionType(), ZEV::kOptionPolicy40);
  EXPECT_EQ(option.GetID(), 40);
  EXPECT_FALSE(option.GetEnabled());
  EXPECT_TRUE(option.GetMandatory());

  // A number other than 1 also switches the policy on: 7 counts as enabled.
  const OptionMap on = RefreshPolicies(server_, Policy(L"39", L"true", L"bool", L"7"));
  EXPECT_TRUE(on.at(ZEV::kOptionPolicy39).GetEnabled());
  EXPECT_FALSE(on.at(ZEV::kOptionPolicy39).GetMandatory());
}

TEST_F(OptionAnswersTest, ListPolicySplitsAtEveryComma) {
  const OptionMap options = RefreshPolicies(server_, Policy(L"40", L"false", L"list", L"a,,b"));
  const ZEV::OptionInformation& option = options.at(ZEV::kOptionPolicy40);
  // The empty piece between the two commas is kept, giving three entries. A list does not touch
  // the enabled flag, which stays false.
  EXPECT_EQ(option.GetList(), (std::vector<std::wstring>{L"a", L"", L"b"}));
  EXPECT_TRUE(option.GetMandatory());
  EXPECT_FALSE(option.GetEnabled());

  // The unit "domain" is split like "list", and a value without a comma becomes a list of one.
  const OptionMap single = RefreshPolicies(server_, Policy(L"47", L"true", L"domain", L"x.test"));
  EXPECT_EQ(single.at(ZEV::kOptionPolicy47).GetList(), (std::vector<std::wstring>{L"x.test"}));
}

// Item 39 becomes type 2 and item 47 type 4; items the source does not know, such as 41 or a
// missing ID read as 0, are skipped. As with links, a malformed or missing field stops the reading
// and earlier items stay: after "yes" for item 40, item 47 is not reached and type 2 alone is
// left.
TEST_F(OptionAnswersTest, PolicyAnswersWithOddItems) {
  struct Case {
    const char* what;
    std::wstring body;
    std::map<int, bool> expected;  // type -> enabled
  };
  const Case cases[] = {
      {"other item IDs are skipped",
       Policy(L"41", L"true", L"bool", L"1") + Policy(L"47", L"true", L"bool", L"1"),
       {{4, true}}},
      {"missing item ID counts as 0 and is skipped",
       L"<policy><items><attributes><unit>bool</unit><value>1</value></attributes></items>"
       L"</policy>" +
           Policy(L"39", L"true", L"bool", L"1"),
       {{2, true}}},
      {"a later item of the same type wins",
       Policy(L"39", L"true", L"bool", L"1") + Policy(L"39", L"true", L"bool", L"0"),
       {{2, false}}},
      {"malformed bool value ends the answer, earlier items stay",
       Policy(L"39", L"true", L"bool", L"1") + Policy(L"40", L"true", L"bool", L"yes") +
           Policy(L"47", L"true", L"bool", L"1"),
       {{2, true}}},
      {"missing unit ends the answer",
       Policy(L"39", L"true", L"bool", L"1") +
           L"<policy><items><attributes><itemId>40</itemId><userOverwrite>true</userOverwrite>"
           L"<value>1</value></attributes></items></policy>" +
           Policy(L"47", L"true", L"bool", L"1"),
       {{2, true}}},
      {"malformed item ID ends the answer",
       Policy(L"4x", L"true", L"bool", L"1") + Policy(L"39", L"true", L"bool", L"1"),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::map<int, bool> enabled;
    // The returned map is a temporary, which the range-based loop keeps alive until it ends.
    for (const auto& option : RefreshPolicies(server_, c.body)) {
      enabled[option.first] = option.second.GetEnabled();
    }
    EXPECT_EQ(enabled, c.expected);
  }
  // Set by hand, because RefreshPolicies would wrap the text in the very element that has to be
  // absent here.
  server_->SetAnswer(OptionTest::kPoliciesPath, L"<getPoliciesResponse/>");
  ZEV::PolicyOptionGetter source(server_, 24);
  source.SetSignedInState(true);
  source.SetHasPolicies(true);
  EXPECT_TRUE(Refresh(source).empty()) << "no policies element";
}

// ---- limits ----

std::wstring Limits(const std::wstring& workspace, const std::wstring& user) {
  // Either part may be an empty string, which leaves that block out of the answer.
  return L"<settingsResponse>" + workspace + user + L"</settingsResponse>";
}

// The five numbers differ from one another, so a field stored under the wrong type shows up in the
// comparison.
const std::wstring kWorkspaceLimits =
    L"<workspaceLimits><maxFileNameLength>255</maxFileNameLength>"
    L"<maxFolderNameLength>200</maxFolderNameLength>"
    L"<maxNumOfItemsInFolder>5000</maxNumOfItemsInFolder>"
    L"<maxNumOfFilesInFolder>3000</maxNumOfFilesInFolder>"
    L"<maxNumOfFoldersInFolder>2500</maxNumOfFoldersInFolder></workspaceLimits>";
// Both need more than a signed 32-bit number: 2147483648 is one above its maximum, and
// 5368709120000 is beyond 32 bits altogether.
const std::wstring kUserLimits =
    L"<userLimits><maxFileSize>2147483648</maxFileSize>"
    L"<maxStorage>5368709120000</maxStorage></userLimits>";

OptionMap RefreshLimits(const boost::shared_ptr<FakeOptionServer>& server,
                        const std::wstring& xml) {
  server->SetAnswer(OptionTest::kSettingsPath, xml);
  ZEV::LimitOptionGetter source(server, 8);
  // Without sign-in this source is not due, and Refresh would report a failure.
  source.SetSignedInState(true);
  return Refresh(source);
}

TEST_F(OptionAnswersTest, LimitsGiveTypesFiveToEleven) {
  const OptionMap options = RefreshLimits(server_, Limits(kWorkspaceLimits, kUserLimits));
  // The user block gives types 5 and 6, the workspace block types 7 to 11.
  const std::map<int, unsigned long long> expected = {
      {5, 2147483648ULL}, {6, 5368709120000ULL}, {7, 255}, {8, 200}, {9, 5000}, {10, 3000},
      {11, 2500},
  };
  EXPECT_EQ(Values(options), expected);
  for (const auto& option : options) {
    EXPECT_EQ(option.second.GetOptionType(), option.first);
    // Limits come without an ID in the answer, so the option reports 0.
    EXPECT_EQ(option.second.GetID(), 0);
  }
}

// Both blocks must be there before a number is stored, so a missing block gives nothing at all.
// Then the workspace fields are read in order, followed by the user fields, up to the first bad
// one. Without maxNumOfItemsInFolder just types 7 and 8 are left; with a bad maxFileSize the five
// workspace values stay. The largest unsigned 64-bit number is 18446744073709551615, so the value
// in the table is one too many.
TEST_F(OptionAnswersTest, LimitAnswersWithMissingOrMalformedFields) {
  struct Case {
    const char* what;
    std::wstring xml;
    std::map<int, unsigned long long> expected;
  };
  const Case cases[] = {
      {"missing maxNumOfItemsInFolder stops after types 7 and 8",
       Limits(L"<workspaceLimits><maxFileNameLength>255</maxFileNameLength>"
              L"<maxFolderNameLength>200</maxFolderNameLength>"
              L"<maxNumOfFilesInFolder>3000</maxNumOfFilesInFolder></workspaceLimits>",
              kUserLimits),
       {{7, 255}, {8, 200}}},
      {"missing user limits gives nothing", Limits(kWorkspaceLimits, L""), {}},
      {"missing workspace limits gives nothing", Limits(L"", kUserLimits), {}},
      {"negative number ends there",
       Limits(L"<workspaceLimits><maxFileNameLength>-5</maxFileNameLength></workspaceLimits>",
              kUserLimits),
       {}},
      {"trailing letters end there",
       Limits(L"<workspaceLimits><maxFileNameLength>12</maxFileNameLength>"
              L"<maxFolderNameLength>12abc</maxFolderNameLength></workspaceLimits>",
              kUserLimits),
       {{7, 12}}},
      {"number beyond 64 bits ends there",
       Limits(kWorkspaceLimits,
              L"<userLimits><maxFileSize>18446744073709551616</maxFileSize></userLimits>"),
       {{7, 255}, {8, 200}, {9, 5000}, {10, 3000}, {11, 2500}}},
      {"blanks around a number are fine",
       Limits(kWorkspaceLimits,
              L"<userLimits><maxFileSize> 42 </maxFileSize>"
              L"<maxStorage>\n7\n</maxStorage></userLimits>"),
       {{5, 42}, {6, 7}, {7, 255}, {8, 200}, {9, 5000}, {10, 3000}, {11, 2500}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Values(RefreshLimits(server_, c.xml)), c.expected);
  }
}

// ---- calls ----

TEST_F(OptionAnswersTest, EachSourceSendsItsRequest) {
  // The other three paths get no answer here. What counts is the request each source sends, and
  // Update() returns true all the same.
  server_->SetAnswer(OptionTest::kLinksPath, Links(L""));
  ZEV::URLOptionGetter links(server_, 24);
  ZEV::UserSettingsOptionGetter users(server_, 24);
  ZEV::PolicyOptionGetter policies(server_, 24);
  ZEV::LimitOptionGetter limits(server_, 8);
  // The links source is left out, as it works without sign-in.
  for (ZEV::OptionGetter* source :
       std::initializer_list<ZEV::OptionGetter*>{&users, &policies, &limits}) {
    source->SetSignedInState(true);
  }
  policies.SetHasPolicies(true);
  for (ZEV::OptionGetter* source :
       std::initializer_list<ZEV::OptionGetter*>{&links, &users, &policies, &limits}) {
    EXPECT_TRUE(source->Update());
  }
  const std::vector<ZEV::OptionRequest> requests = server_->Requests();
  // ASSERT, because the loop below indexes four entries.
  ASSERT_EQ(requests.size(), 4u);
  struct Expected {
    int destination;
    const wchar_t* methodPath;
    const wchar_t* apiPath;
    size_t headers;
  };
  // Listed in the order of the Update() calls above, since requests are matched by index. The
  // query string stays in methodPath but is not part of apiPath, as the last row shows.
  const Expected expected[] = {
      {3, L"/system/links", L"GET/system/links", 0},
      {2, L"/a2/users", L"GET/a2/users", 1},
      {2, L"/policies", L"GET/policies", 0},
      {2, L"/workspace/settings?type=wsLimits&type=userLimits", L"GET/workspace/settings", 0},
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(requests[i].destination, expected[i].destination) << i;
    EXPECT_EQ(requests[i].methodPath, expected[i].methodPath) << i;
    EXPECT_EQ(requests[i].apiPath, expected[i].apiPath) << i;
    EXPECT_EQ(requests[i].headers.size(), expected[i].headers) << i;
  }
  EXPECT_EQ(requests[1].headers[0],
            (std::pair<std::wstring, std::wstring>(L"accept", L"application/xml")));
}

TEST_F(OptionAnswersTest, FailedCallsStoreNothingAndWaitForTheNextInterval) {
  struct Case {
    const char* what;
    Answer answer;
  };
  auto failing = [](unsigned status, std::function<void()> failure) {
    Answer answer;
    answer.status = status;
    // The answer holds complete, valid limits, so an empty result must come from the status or the
    // exception and not from missing data.
    answer.xml = Limits(kWorkspaceLimits, kUserLimits);
    answer.failure = std::move(failure);
    return answer;
  };
  // The 304 row has no exception, so the source itself must reject the status. The last row is the
  // reverse: status 200, but a standard exception that is none of the ZEV types.
  const Case cases[] = {
      {"304 is a success for the framework but not for the source", failing(304, nullptr)},
      {"server error", failing(500, [] { throw ZEV::ServerException(500, "SERVEREXCEPTION"); })},
      {"authentication failure", failing(401,
                                         [] {
                                           throw ZEV::AuthenticationFailedException(
                                               401, ZEV::AUTHENTICATIONFAILEDEXCEPTION);
                                         })},
      {"connection failure", failing(0,
                                     [] {
                                       throw ZEV::InternetConnectionFailure(
                                           L"curl", 7, ZEV::INTERNETCONNECTIONFAILURE);
                                     })},
      {"time-out",
       failing(0, [] { throw ZEV::InternetTimeout(L"curl", 28, ZEV::INTERNETTIMEOUT); })},
      {"anything else", failing(200, [] { throw std::runtime_error("broken"); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server_->SetAnswer(OptionTest::kSettingsPath, c.answer);
    ZEV::LimitOptionGetter source(server_, 8);
    source.SetSignedInState(true);
    // True means that the source made its attempt, not that the attempt succeeded.
    EXPECT_TRUE(source.Update());
    EXPECT_TRUE(source.Options().empty());
    // A failed attempt counts as an update for the timing, so a broken server is not asked again
    // before the interval has passed.
    EXPECT_FALSE(source.CheckIfUpdateNeeded());
    EXPECT_FALSE(source.Update());
  }
  // One request per case, six in total: the second Update() of a case sent nothing.
  EXPECT_EQ(server_->CountOf(OptionTest::kSettingsPath), std::size(cases));
}

TEST_F(OptionAnswersTest, SourcesAreDueOnlyWhenTheyMayWork) {
  server_->SetAnswer(OptionTest::kLinksPath, Links(L""));
  ZEV::URLOptionGetter links(server_, 24);
  ZEV::LimitOptionGetter limits(server_, 8);
  EXPECT_TRUE(links.CheckIfUpdateNeeded()) << "links need no sign-in";
  EXPECT_FALSE(limits.CheckIfUpdateNeeded());
  // A source that is not due returns false and sends nothing, as the empty request list at the end
  // confirms.
  EXPECT_FALSE(limits.Update());
  limits.SetSignedInState(true);
  EXPECT_TRUE(limits.CheckIfUpdateNeeded());
  // Setting the time is enough to put the source off; it needs no call to the server.
  limits.SetLastUpdateTime();
  EXPECT_FALSE(limits.CheckIfUpdateNeeded());
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(OptionAnswersTest, PolicySourceWithoutPoliciesStaysDueWithoutCalling) {
  ZEV::PolicyOptionGetter source(server_, 24);
  source.SetSignedInState(true);
  // SetHasPolicies is not called here. Update() then returns true without a request and without
  // starting the interval, so the second call is due as well and a policy reported later need not
  // wait.
  EXPECT_TRUE(source.Update());
  EXPECT_TRUE(source.Update());
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(OptionAnswersTest, DisabledLinksAPIMakesNoCallYetAnswersDue) {
  // ASSERT, because without the stored setting the test would go down the ordinary path and send
  // requests.
  ASSERT_TRUE(ZEV::IPreferences::Instance()->SetSetting(ZEV::Debug::kDisableLinksAPI, L""));
  ZEV::URLOptionGetter source(server_, 24);
  EXPECT_TRUE(source.Update());
  EXPECT_TRUE(source.Update());
  // The preferences outlive this source, so a setting left behind would switch the links call off
  // for later tests in the same process.
  ZEV::IPreferences::Instance()->DeleteSetting(ZEV::Debug::kDisableLinksAPI);
  EXPECT_TRUE(server_->Requests().empty());
}

}  // namespace
