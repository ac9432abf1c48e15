// Name rules and argument parsing, as tables of cases.

#include <gtest/gtest.h>

#include "core/ApiError.h"
#include "core/NameRules.h"
#include "http/FormArgs.h"

namespace {

using ZEVRef::ApiError;
using ZEVRef::FormArgs;
namespace NameRules = ZEVRef::NameRules;

TEST(NameRulesTest, AcceptedAndRefusedNames) {
  // The limit is 10, and "report.txt" and the ten x's fill it exactly. "..." is an ordinary name,
  // although "." and ".." are refused below.
  for (const std::string& name :
       std::vector<std::string>{"a", "report.txt", ".hidden", "...", "a b", "caf\xC3\xA9",
                                "emoji \xF0\x9F\x98\x80", "back\\slash", std::string(10, 'x')}) {
    EXPECT_NO_THROW(NameRules::Check(name, 10, "name")) << name;
  }
  // The explicit length 3 keeps the NUL inside the string; without it the literal would end at
  // "a", which is a valid name. "\xC3" is a lead byte with nothing after it, and eleven x's are
  // one over the limit.
  for (const std::string& name : std::vector<std::string>{
           std::string(), std::string("."), std::string(".."), std::string("a/b"),
           std::string("a\0b", 3), std::string("tab\t"), std::string("del\x7f"),
           std::string("\xFF\xFE"), std::string("\xC3"), std::string(11, 'x')}) {
    EXPECT_THROW(NameRules::Check(name, 10, "name"), ApiError) << name;
  }
  // The limit counts characters: ten two-byte letters fit into ten.
  std::string accented;
  // The loop builds 20 bytes but 10 characters, so a check that counted bytes would refuse the
  // name.
  for (int i = 0; i < 10; ++i) {
    accented += "\xC3\xA9";
  }
  EXPECT_NO_THROW(NameRules::Check(accented, 10, "name"));
}

TEST(NameRulesTest, ClashKeysIgnoreLetterCase) {
  EXPECT_EQ(NameRules::ClashKey("Report.TXT"), NameRules::ClashKey("report.txt"));
  // Folding has to reach beyond ASCII: capital and small e-acute differ in their second byte, \x89
  // against \xA9.
  EXPECT_EQ(NameRules::ClashKey("\xC3\x89t\xC3\xA9"), NameRules::ClashKey("\xC3\xA9T\xC3\x89"));
  EXPECT_NE(NameRules::ClashKey("a"), NameRules::ClashKey("b"));
}

TEST(NameRulesTest, NumberedNames) {
  // The number goes before the last dot, so "archive.tar.gz" keeps just ".gz" behind it. In
  // ".profile" the last dot is the first character, which leaves an empty stem and a result that
  // begins with a space.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"notes.txt", "notes (3).txt"},
      {"archive.tar.gz", "archive.tar (3).gz"},
      {"README", "README (3)"},
      {".profile", " (3).profile"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(NameRules::Numbered(name, 3), expected) << name;
  }
}

TEST(NameRulesTest, FormArguments) {
  // One string covers the special cases: %20 and + both become a space, a repeated name keeps its
  // values in order, "flag" is present without an equals sign, and a pair with an empty name does
  // not make parsing fail.
  const FormArgs args = FormArgs::Parse("a=1&b=x%20y&c=p+q&email=a%40b&email=c&flag&=v&d=");
  EXPECT_EQ(args.Get("a"), "1");
  EXPECT_EQ(args.Get("b"), "x y");
  EXPECT_EQ(args.Get("c"), "p q");
  EXPECT_EQ(args.All("email"), (std::vector<std::string>{"a@b", "c"}));
  EXPECT_TRUE(args.Has("flag"));
  EXPECT_EQ(args.Get("d"), "");
  EXPECT_FALSE(args.Has("missing"));
  EXPECT_THROW(args.Required("missing"), ApiError);
  // An escape needs two hexadecimal digits: the first two cases end too early, the others hold a
  // character that is not one.
  for (const std::string bad : {"a=%", "a=%4", "a=%zz", "a=%4g"}) {
    EXPECT_THROW(FormArgs::Parse(bad), ApiError) << bad;
  }
  // This is 2^64 - 1, the largest value that fits; the list below holds the same number plus one,
  // which must be refused instead of wrapping to 0.
  EXPECT_EQ(FormArgs::ToUnsigned("18446744073709551615", "n"), UINT64_MAX);
  for (const std::string bad : {"", "-1", "+1", "1.0", " 1", "18446744073709551616", "0x1"}) {
    EXPECT_THROW(FormArgs::ToUnsigned(bad, "n"), ApiError) << bad;
  }
}

}  // namespace
