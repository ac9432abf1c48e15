// ctest-label: unit
// The look at an answer's nesting before the XML reader recurses through it: a table of
// documents, each also parsed by the reader itself where it can be, so that the scan never
// says less than the depth the reader reaches.

#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <sstream>
#include <string>

#include "foundation/TextUtils.h"
#include "serverapi/XmlNestingCheck.h"

namespace {

using Tree = boost::property_tree::wptree;

// Joins the given number of copies end to end; zero or fewer gives an empty string. The tables use
// it for wide and for deep documents.
std::string RepeatText(const std::string& part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) {
    text += part;
  }
  return text;
}

// Counts the levels below the given node, so the tree of a whole document gives 0 for no element,
// 1 for "<a/>" and 2 for "<a><b/></a>". It recurses once per level, so it may only be given trees
// of modest depth.
std::size_t ElementDepth(const Tree& tree) {
  std::size_t deepest = 0;
  for (const auto& child : tree) {
    // The reader stores attributes and comments as children under these two reserved names.
    // Counted as elements, the attribute in "<a v='1'/>" would make one level look like two.
    if (child.first != L"<xmlattr>" && child.first != L"<xmlcomment>") {
      deepest = std::max(deepest, 1 + ElementDepth(child.second));
    }
  }
  return deepest;
}

// The depth the reader builds, or nothing when it refuses the text.
bool ReaderDepth(const std::wstring& xml, std::size_t& depth) {
  std::wistringstream in(xml);
  Tree tree;
  try {
    boost::property_tree::read_xml(in, tree);
  } catch (const boost::property_tree::xml_parser_error&) {
    // A refusal leaves depth as it was, so the caller may use it only after true.
    return false;
  }
  depth = ElementDepth(tree);
  return true;
}

// The misleading rows hold closing tags where they close nothing. In "<a><b><?></b></a>
// ?><c></c></b></a>" the instruction ends at the later "?>"; a scan that ended it at the first ">"
// would count back to 0 and see c at level 1, not 3.
TEST(XmlNestingCheckTest, CountsWhatTheReaderNests) {
  struct Case {
    const char* label;
    std::string xml;
    std::size_t bound;
    bool within;
  };
  const Case cases[] = {
      {"flat", "<a><b/><c>x</c></a>", 2, true},
      {"an empty element is a level", "<a><b><c/></b></a>", 2, false},
      {"three open", "<a><b><c>t</c></b></a>", 2, false},
      {"empty siblings", "<a>" + RepeatText("<b/>", 50) + "</a>", 2, true},
      {"blank before the slash", "<a><b x='1' /><b /></a>", 2, true},
      {"siblings", RepeatText("<a><b></b></a>", 20), 2, true},
      {"closing tags with blanks", "<a><b></b ></a\t>", 2, true},
      {"'>' and '/>' in attribute values", "<a v='>' w=\"/>\"><b v=\"/>\"><c/></b></a>", 3, true},
      {"'>' and '/>' in values, deep", "<a v='/>'><b w=\"/>\"><c x='/>'></c></b></a>", 2, false},
      {"closing tags in a processing instruction",
       "<a><b><?pi </b></a></b></a> ?><c></c></b></a>", 2, false},
      {"a PI that looks closed at once", "<a><b><?></b></a> ?><c></c></b></a>", 2, false},
      {"closing tags in a comment", "<a><b><!-- </b></a> --><c></c></b></a>", 2, false},
      {"a comment that looks closed at once", "<a><b><!--></b></a> --><c></c></b></a>", 2, false},
      {"closing tags in CDATA", "<a><b><![CDATA[</b></a>]]><c></c></b></a>", 2, false},
      {"closing tags in a DOCTYPE subset",
       "<!DOCTYPE a [<!ENTITY e \"</a>\"> ]><a><b><c></c></b></a>", 2, false},
      {"a declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a><b/></a>", 2, true},
      {"quotes in element names", "<a\"><b\"><c/></b\"></a\">", 1, false},
      {"text with entities", "<a>&lt;/a&gt;<b>&lt;b&gt;</b></a>", 2, true},
      {"not XML at all", "Service Unavailable", 1, true},
      {"50000 levels", RepeatText("<a>", 50000) + RepeatText("</a>", 50000), ZEV::XmlNestingCheck::kMaxDepth, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::wstring xml = ZEV::UTF8ToWide(c.xml);
    EXPECT_EQ(c.within, ZEV::XmlNestingCheck::IsWithin(xml, c.bound));
    std::size_t depth = 0;
    // The size test comes first: the 50000-level row has 350000 characters and must not reach the
    // recursive reader. For text the reader refuses, the table's own answer stands alone.
    if (c.xml.size() < 10000 && ReaderDepth(xml, depth)) {
      // Comparing for equality also catches a scan that counts too much and turns away a document
      // within the bound.
      EXPECT_EQ(c.within, depth <= c.bound) << "the reader nests " << depth << " deep";
    }
  }
}

// The answer nests 1004 levels: two outer elements, 500 times two for the folders, then "files"
// and "file". The default bound must not fall below that.
TEST(XmlNestingCheckTest, TheBoundHoldsAChangeListFiveHundredFoldersDeep) {
  // Each folder in a change list is "folders/folder", inside the answer's own elements.
  const std::string chain = RepeatText("<folders><folder id=\"f\">", 500) +
                            "<files><file/></files>" + RepeatText("</folder></folders>", 500);
  const std::string answer = "<workspaceResponse><workspace>" + chain +
                             "</workspace></workspaceResponse>";
  EXPECT_TRUE(ZEV::XmlNestingCheck::IsWithin(ZEV::UTF8ToWide(answer)));
  // One open element more than the limit must be refused when no bound is passed, even though no
  // tag is ever closed.
  EXPECT_FALSE(ZEV::XmlNestingCheck::IsWithin(
      ZEV::UTF8ToWide(RepeatText("<a>", ZEV::XmlNestingCheck::kMaxDepth + 1))));
}

}  // namespace
