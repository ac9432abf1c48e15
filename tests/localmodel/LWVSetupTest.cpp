// ctest-label: component
// The first population of the local view from the server's complete view,
// and the test whether the view has been set up.

#include <boost/make_shared.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <sstream>

#include "localdb/RecordPropertyNames.h"
#include "localmodel/LocalHierarchyFixture.h"

namespace {

using ZEVTest::W;
using Tree = boost::property_tree::wptree;

boost::shared_ptr<Tree> Parse(const std::wstring& xml) {
  auto tree = boost::make_shared<Tree>();
  std::wistringstream in(xml);
  boost::property_tree::read_xml(in, *tree);
  return tree;
}

std::wstring FolderXml(const std::wstring& name, const std::wstring& writeable,
                       const std::wstring& children = L"") {
  return L"<folder><name>" + name + L"</name><writeable>" + writeable +
         L"</writeable><type>shared</type><size>1234</size><folders>" + children +
         L"</folders></folder>";
}

class LWVSetupTest : public ZEVTest::LocalHierarchyFixture {};

TEST_F(LWVSetupTest, CompleteViewBecomesUnselectedRowsWithPlaceholderMappings) {
  const std::wstring xml =
      L"<folder><folders>" +
      FolderXml(L"Projects", L"true", FolderXml(L"2013", L"True") + L"<!-- a comment -->") +
      L"<!-- not a folder --><?pi also not a folder?>" + FolderXml(L".hidden", L"true") +
      FolderXml(L"../x", L"true") + FolderXml(L"a/b", L"true") + FolderXml(L"~temp", L"true") +
      L"<folder><name>NoChildren</name><writeable>true</writeable><type>private</type>"
      L"<size>0</size></folder>" +
      L"</folders></folder>";
  const std::wstring top = Hierarchy().GetTopLevelFolder().GetFolderID();
  const size_t idRowsBefore = IDRowCount();
  EXPECT_TRUE(Hierarchy().InitialLWVSetup(Parse(xml)));

  const auto tree = LWVTree();
  EXPECT_EQ((std::set<std::string>{"NoChildren/", "Projects/", "Projects/2013/"}), LWVPaths());
  const ZEV::FolderInformation projects = LWVFolder(tree.at("Projects/"));
  EXPECT_EQ(L"0", projects.GetExtendedProperty(ZEV::FOLDER_SELECTED));
  EXPECT_EQ(L"1", projects.GetExtendedProperty(ZEV::FOLDER_TOGGLE_SELECTED));
  EXPECT_FALSE(projects.IsReadOnly());
  EXPECT_EQ(L"shared", projects.GetExtendedProperty(ZEV::FOLDER_TYPE_PROPERTY));
  EXPECT_EQ(L"1234", projects.GetFolderSize());
  EXPECT_EQ(top, projects.GetParentFolderID());
  // "True" is not "true": read-only.
  EXPECT_TRUE(LWVFolder(tree.at("Projects/2013/")).IsReadOnly());

  // Each folder has a placeholder mapping: fresh GUIDs for both keys.
  EXPECT_EQ(idRowsBefore + 3, IDRowCount());
  const auto mapping = IDRow(tree.at("Projects/"));
  EXPECT_EQ(36u, mapping.first.size());
  EXPECT_EQ(36u, mapping.second.size());
  EXPECT_NE(mapping.first, mapping.second);

  EXPECT_TRUE(Hierarchy().IsLWVSetup());
}

TEST_F(LWVSetupTest, MissingElementsEndThePopulationWhereTheyAre) {
  // A top-level entry without a name ends the population with false after
  // the folders before it; a missing "folders" only ends that entry.
  const std::wstring xml = L"<folder><folders>" + FolderXml(L"First", L"true") +
                           L"<folder><writeable>true</writeable></folder>" +
                           FolderXml(L"Never", L"true") + L"</folders></folder>";
  EXPECT_FALSE(Hierarchy().InitialLWVSetup(Parse(xml)));
  EXPECT_EQ((std::set<std::string>{"First/"}), LWVPaths());

  EXPECT_FALSE(Hierarchy().InitialLWVSetup(Parse(L"<folder><other/></folder>")));
  EXPECT_FALSE(Hierarchy().InitialLWVSetup(boost::shared_ptr<Tree>()));

  // A child without "size" is skipped with its later siblings; its parent
  // stays.
  const std::wstring partial =
      L"<folder><folders>" +
      FolderXml(L"Parent", L"true",
                L"<folder><name>Bad</name><writeable>true</writeable><type>x</type></folder>" +
                    FolderXml(L"Later", L"true")) +
      FolderXml(L"Sibling", L"true") + L"</folders></folder>";
  EXPECT_TRUE(Hierarchy().InitialLWVSetup(Parse(partial)));
  EXPECT_EQ((std::set<std::string>{"First/", "Parent/", "Sibling/"}), LWVPaths());
}

TEST_F(LWVSetupTest, SetUpWhenTheViewOrTheRootHoldsSomething) {
  EXPECT_FALSE(Hierarchy().IsLWVSetup());
  WriteFile(".hidden", "h");
  EXPECT_FALSE(Hierarchy().IsLWVSetup());
  // Empty files count as content, as they do for the reconciliation.
  WriteFile("empty.txt", "");
  EXPECT_TRUE(Hierarchy().IsLWVSetup());
  RemoveFile("empty.txt");
  MakeFolder("Folder");
  EXPECT_TRUE(Hierarchy().IsLWVSetup());
}

TEST_F(LWVSetupTest, RowsOfTheViewMakeItSetUp) {
  WriteFile("a.txt", "a");
  Update();
  RemoveFile("a.txt");
  WriteFile(".only-hidden", "x");
  // The file row is gone after the next pass; an LWV with a file row is set
  // up whatever the disk holds.
  EXPECT_TRUE(Hierarchy().IsLWVSetup());
  Update();
  EXPECT_FALSE(Hierarchy().IsLWVSetup());
}

}  // namespace
