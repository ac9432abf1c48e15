/*
 * Checks an attribute store that maps wide-string keys to values, using only its public calls. One
 * test replays the same sets in six different orders and expects the same sorted key list each
 * time, with the later value winning for a repeated key. The other changes a copy and then moves
 * it, and expects the original to stay as it was.
 */
#include "localdb/records/ExtendedProperties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using ZEV::ExtendedProperties;

// Record names and other keys, set in several orders: the attributes read back
// the same whatever the order, and list their keys ascending and once.
TEST(ExtendedPropertiesTest, AnyOrderOfSetsReadsBackSortedAndOnce) {
  const std::vector<std::pair<std::wstring, std::wstring>> sets = {
      {L"UNIV_ID", L"u-1"},      {L"ESIGN", L"0"},           {L"zz", L"other key"},
      {L"LOCALCONTENT", L"1"},   {L"LOCALCONTENTX", L"near"}, {L"A", L"short key"},
      {L"__CorrelatedID__", L"c"}, {L"FOLDERSIZE", L""},      {L"ESIGN", L"1"},
  };
  std::vector<size_t> order(sets.size());
  for (size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  // Plain character order: capitals come before the underscore, and the underscore before small
  // letters. ESIGN is set twice but listed once.
  const std::vector<std::wstring> keys = {L"A",          L"ESIGN",         L"FOLDERSIZE",
                                          L"LOCALCONTENT", L"LOCALCONTENTX", L"UNIV_ID",
                                          L"__CorrelatedID__", L"zz"};
  for (int round = 0; round < 6; ++round) {
    ExtendedProperties properties;
    for (size_t i : order) {
      properties.Set(sets[i].first, sets[i].second);
    }
    SCOPED_TRACE(round);
    EXPECT_EQ(keys, properties.Names());
    // The later of the two sets of ESIGN wins only when it came later.
    const auto first = std::find(order.begin(), order.end(), 1);
    const auto last = std::find(order.begin(), order.end(), 8);
    EXPECT_EQ(first < last ? L"1" : L"0", properties.Get(L"ESIGN"));
    EXPECT_EQ(L"near", properties.Get(L"LOCALCONTENTX"));
    EXPECT_EQ(L"1", properties.Get(L"LOCALCONTENT"));
    EXPECT_EQ(L"short key", properties.Get(L"A"));
    EXPECT_EQ(L"", properties.Get(L"absent"));
    // Holds treats an absent key like an empty value, although Names lists FOLDERSIZE, which was
    // set to an empty string.
    EXPECT_TRUE(properties.Holds(L"FOLDERSIZE", L""));
    EXPECT_TRUE(properties.Holds(L"absent", L""));
    EXPECT_FALSE(properties.Holds(L"absent", L"x"));
    // Round 0 runs from 0 to 8 and ends with ESIGN at "1". After this rotation the order is 2 to
    // 8, then 0 and 1, so "0" wins.
    std::rotate(order.begin(), order.begin() + 2, order.end());
    if (round % 2 == 1) {
      std::reverse(order.begin(), order.end());
    }
  }
}

TEST(ExtendedPropertiesTest, CopiesShareNothing) {
  ExtendedProperties original;
  original.Set(L"ESIGN", L"0");
  original.Set(L"custom", L"kept");
  ExtendedProperties copy = original;
  copy.Set(L"ESIGN", L"1");
  copy.Set(L"custom", L"changed");
  copy.Set(L"added", L"only in the copy");
  EXPECT_EQ(L"0", original.Get(L"ESIGN"));
  EXPECT_EQ(L"kept", original.Get(L"custom"));
  EXPECT_EQ((std::vector<std::wstring>{L"ESIGN", L"custom"}), original.Names());
  ExtendedProperties moved = std::move(copy);
  EXPECT_EQ(L"changed", moved.Get(L"custom"));
  // The move carries over the changed values and the added key.
  EXPECT_EQ((std::vector<std::wstring>{L"ESIGN", L"added", L"custom"}), moved.Names());
}

}  // namespace
