/*
 * Checks that a status record's two counts and two flags reduce to one state by a fixed
 * precedence, that an untouched record reads as synchronised, and that file state codes map to
 * exact notification names.
 */
#include <gtest/gtest.h>

#include "events/SyncStatus.h"

namespace {

struct StateRow {
  int outOfSync;
  // Any nonzero value counts as a transfer, whatever its sign: {-2, -1} gives ZEVSynchronizing,
  // whereas a negative outOfSync alone counts as nothing.
  int pending;
  bool neverSynched;
  bool localContent;
  int state;
};

// First match wins: local content, never synchronised, any transfer, then
// the unsynchronised count (zero or negative reads as synchronised).
const StateRow kStateRows[] = {
    {0, 0, false, false, ZEVSynchronized},     {1, 0, false, false, ZEVOutOfSync},
    {7, 0, false, false, ZEVOutOfSync},        {-1, 0, false, false, ZEVSynchronized},
    {0, 1, false, false, ZEVSynchronizing},    {3, 2, false, false, ZEVSynchronizing},
    {0, -1, false, false, ZEVSynchronizing},   {-2, -1, false, false, ZEVSynchronizing},
    {0, 0, true, false, ZEVNeverSynced},       {5, 5, true, false, ZEVNeverSynced},
    {0, 0, false, true, ZEVLocalContentOnly},  {4, 1, false, true, ZEVLocalContentOnly},
    {-3, -3, true, true, ZEVLocalContentOnly},
};

TEST(SyncStateTest, StateRule) {
  for (const StateRow& row : kStateRows) {
    ZEV::SyncStatus status;
    status.outOfSync = row.outOfSync;
    status.pending = row.pending;
    status.neverSynched = row.neverSynched;
    status.localContent = row.localContent;
    EXPECT_EQ(row.state, status.GetSyncState())
        << "outOfSync " << row.outOfSync << " pending " << row.pending << " never "
        << row.neverSynched << " local " << row.localContent;
  }
}

TEST(SyncStateTest, DefaultRecordReadsAsSynchronised) {
  // Declared without braces, so the zeros and false values checked below must come from the type's
  // own initialisers or constructor.
  ZEV::SyncStatus status;
  EXPECT_EQ(0, status.outOfSync);
  EXPECT_EQ(0, status.pending);
  EXPECT_FALSE(status.neverSynched);
  EXPECT_FALSE(status.localContent);
  EXPECT_EQ(ZEVSynchronized, status.GetSyncState());
}

TEST(SyncStateTest, NotificationNames) {
  // The codes 4, 5 and -1 have no name and must yield an empty string, not an error.
  const std::pair<int, std::wstring> rows[] = {
      {0, L"ZEVFileUnsynced"},
      {1, L"ZEVFileSyncronizing"},
      {2, L"ZEVFileSynced"},
      {3, L"ZEVLocalOnlyUnsynced"},
      {4, L""},
      {5, L""},
      {-1, L""},
  };
  for (const auto& row : rows) {
    // The code is printed because three rows share the empty name.
    EXPECT_EQ(row.second, ZEV::FileStateNotificationName(row.first)) << row.first;
  }
  EXPECT_EQ(std::wstring(L"FilePath"), ZEV::kFilePathKey);
}

}  // namespace
