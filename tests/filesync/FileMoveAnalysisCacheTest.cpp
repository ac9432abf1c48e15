// The move-analysis cache joins the halves of a file met in two folders of one
// walk, and registers the records of files below moved folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "filesync/FileSynchronizationDelegate.h"
#include "foundation/Exceptions.h"
#include "foundation/TextUtils.h"
#include "support/LogLines.h"

namespace {

using ZEV::FileInformation;
using ZEV::SynchronizedFile;
using Cache = ZEV::FileSynchronizationDelegate::FileMoveAnalysisCache;
using FilePtr = boost::shared_ptr<SynchronizedFile>;

// A state written "ID@folder"; null for an absent one.
struct Rec {
  const wchar_t* localLast;
  const wchar_t* localCurrent;
  const wchar_t* remoteLast;
  const wchar_t* remoteCurrent;
};

void SetState(ZEV::FileCheckpoint& side, const wchar_t* state, bool current) {
  if (state == nullptr) {
    return;
  }
  const std::wstring text(state);
  const size_t at = text.find(L'@');
  FileInformation file;
  file.SetFileID(text.substr(0, at));
  file.SetFolderID(text.substr(at + 1));
  file.SetFileName(L"a.txt");
  file.SetContentVersion(L"v1");
  current ? side.SetCurrentFile(&file) : side.SetLastFile(&file);
}

FilePtr Make(const Rec& rec) {
  auto file = boost::make_shared<SynchronizedFile>();
  SetState(file->Local, rec.localLast, false);
  SetState(file->Local, rec.localCurrent, true);
  SetState(file->Remote, rec.remoteLast, false);
  SetState(file->Remote, rec.remoteCurrent, true);
  return file;
}

std::string Text(const FileInformation* file) {
  return file == nullptr ? "-" : ZEV::WideToUTF8(file->GetFileID() + L"@" + file->GetFolderID());
}

// The four states in the order of Rec.
std::string Text(const FilePtr& file) {
  return Text(file->Local.GetLastFile()) + " " + Text(file->Local.GetCurrentFile()) + " " +
         Text(file->Remote.GetLastFile()) + " " + Text(file->Remote.GetCurrentFile());
}

std::string Text(const Rec& rec) { return Text(Make(rec)); }

std::vector<std::wstring> Keys(const std::map<std::wstring, FilePtr>& map) {
  std::vector<std::wstring> keys;
  for (const auto& entry : map) {
    keys.push_back(entry.first);
  }
  return keys;
}

std::vector<FilePtr> Superseded(const Cache& cache) {
  std::vector<FilePtr> merged;
  for (const auto& entry : cache.Superseded) {
    merged.push_back(entry.first);
  }
  std::sort(merged.begin(), merged.end());
  return merged;
}

struct Offer {
  Rec rec;
  bool movedLocally;
  bool movedRemotely;
  int returns;  // the offer whose record comes back
};

struct CacheCase {
  const char* name;
  std::vector<Offer> offers;
  Rec last;  // the states of the record the last offer returns
  std::vector<std::wstring> localKeys;
  std::vector<std::wstring> remoteKeys;
  std::vector<std::string> errors;  // the Error lines the last offer writes, in order
};

const wchar_t* const kNo = nullptr;
const std::string kGuard =
    "Exception in virtual boost::shared_ptr<SynchronizedFile> "
    "ZEV::FileSynchronizationDelegate::FileMoveAnalysisCache::AnalyzePotentialMove("
    "boost::shared_ptr<SynchronizedFile>, bool, bool): ApplicationException: . ";
const std::string kNoID = "The file doesn't have an ID error while analyzing file moves.";

TEST(FileMoveAnalysisCacheTest, JoinsHalvesAndRegistersRecordsBelowMovedFolders) {
  const CacheCase cases[] = {
      {"an empty cache keeps and stores the first half",
       {{{kNo, L"L1@Q", kNo, kNo}, false, false, 0}},
       {kNo, L"L1@Q", kNo, kNo},
       {L"L1"},
       {},
       {}},
      {"moved locally, the old folder walked first",
       {{{L"L1@P", kNo, L"R1@P", L"R1@P"}, false, false, 0},
        {{kNo, L"L1@Q", kNo, kNo}, false, false, 0}},
       {L"L1@P", L"L1@Q", L"R1@P", L"R1@P"},
       {L"L1"},
       {},
       {}},
      {"moved locally, the new folder walked first",
       {{{kNo, L"L1@Q", kNo, kNo}, false, false, 0},
        {{L"L1@P", kNo, L"R1@P", L"R1@P"}, false, false, 0}},
       {L"L1@P", L"L1@Q", L"R1@P", L"R1@P"},
       {L"L1"},
       {},
       {}},
      {"moved on the server, the old folder walked first",
       {{{L"L1@P", L"L1@P", L"R1@P", kNo}, false, false, 0},
        {{kNo, kNo, kNo, L"R1@Q"}, false, false, 0}},
       {L"L1@P", L"L1@P", L"R1@P", L"R1@Q"},
       {},
       {L"R1"},
       {}},
      {"moved on the server, the new folder walked first",
       {{{kNo, kNo, kNo, L"R1@Q"}, false, false, 0},
        {{L"L1@P", L"L1@P", L"R1@P", kNo}, false, false, 0}},
       {L"L1@P", L"L1@P", L"R1@P", L"R1@Q"},
       {},
       {L"R1"},
       {}},
      {"the later record's state wins",
       {{{kNo, L"L1@Q", kNo, kNo}, false, false, 0}, {{kNo, L"L1@R", kNo, kNo}, false, false, 0}},
       {kNo, L"L1@R", kNo, kNo},
       {L"L1"},
       {},
       {}},
      {"new on both sides: merged on the local side, then the result on the server side",
       {{{kNo, L"L1@Q", kNo, kNo}, false, false, 0},
        {{kNo, kNo, kNo, L"R1@Q"}, false, false, 1},
        {{kNo, L"L1@Q", kNo, L"R1@Q"}, false, false, 1}},
       {kNo, L"L1@Q", kNo, L"R1@Q"},
       {L"L1"},
       {L"R1"},
       {}},
      {"nothing one-sided and no moved folder: returned, stored nowhere",
       {{{L"L1@P", L"L1@P", L"R1@P", L"R1@P"}, false, false, 0}},
       {L"L1@P", L"L1@P", L"R1@P", L"R1@P"},
       {},
       {},
       {}},
      // X is stored under R1 only, Y under L1 only; a record of both IDs
      // below a folder moved on both sides goes into X first, then X into Y.
      {"below a folder moved on both sides: the server side first",
       {{{L"L2@P", L"L2@P", L"R1@P", L"R1@P"}, false, true, 0},
        {{L"L1@P", L"L1@P", L"R2@P", L"R2@P"}, true, false, 1},
        {{L"L1@P", L"L1@P", L"R1@P", L"R1@P"}, true, true, 1}},
       {L"L1@P", L"L1@P", L"R1@P", L"R1@P"},
       {L"L1"},
       {L"R1"},
       {}},
      // As above, X then taken into Y; a later record under R1, which still names X, must
      // reach Y: merged into X, its states would stand in a record no folder acts on.
      {"a key whose record was merged since leads to the record that took it in",
       {{{L"L2@P", L"L2@P", L"R1@P", L"R1@P"}, false, true, 0},
        {{L"L1@P", L"L1@P", L"R2@P", L"R2@P"}, true, false, 1},
        {{L"L1@P", L"L1@P", L"R1@P", L"R1@P"}, true, true, 1},
        {{kNo, kNo, kNo, L"R1@Q"}, false, false, 1}},
       {L"L1@P", L"L1@P", L"R1@P", L"R1@Q"},
       {L"L1"},
       {L"R1"},
       {}},
      {"no server state below a folder moved on the server: logged, the local step still runs",
       {{{L"L1@P", L"L1@P", kNo, kNo}, true, true, 0}},
       {L"L1@P", L"L1@P", kNo, kNo},
       {L"L1"},
       {},
       {kNoID, kGuard + "Caught exception analyzing implicit remote file moves"}},
      {"no local state below a folder moved locally: logged",
       {{{kNo, kNo, L"R1@P", L"R1@P"}, true, true, 0}},
       {kNo, kNo, L"R1@P", L"R1@P"},
       {},
       {L"R1"},
       {kNoID, kGuard + "Caught exception analyzing implicit local file moves"}},
  };
  for (const CacheCase& c : cases) {
    SCOPED_TRACE(c.name);
    Cache cache;
    std::vector<FilePtr> offered;
    FilePtr returned;
    ZEVTest::LogLines log;
    for (const Offer& offer : c.offers) {
      offered.push_back(Make(offer.rec));
      log = ZEVTest::LogLines();
      returned =
          cache.AnalyzePotentialMove(offered.back(), offer.movedLocally, offer.movedRemotely);
      EXPECT_EQ(offered[offer.returns], returned) << "offer " << offered.size();
    }
    EXPECT_EQ(Text(c.last), Text(returned));
    EXPECT_EQ(c.localKeys, Keys(cache.LocalFileMap));
    EXPECT_EQ(c.remoteKeys, Keys(cache.RemoteFileMap));
    // The IDs map to the records first offered under them.
    for (const auto& entry : cache.LocalFileMap) {
      EXPECT_EQ(entry.first, Cache::GetFileID(entry.second->Local));
    }
    std::vector<std::string> errors;
    for (const std::string& line : log.Containing("[Error:SyncEng  ]")) {
      errors.push_back(line);
    }
    ASSERT_EQ(c.errors.size(), errors.size());
    for (size_t i = 0; i < errors.size(); ++i) {
      EXPECT_NE(std::string::npos, errors[i].find(c.errors[i])) << errors[i];
    }
  }
}

// A file moved the same way on both sides, its new folder walked first: the local half and
// the server half each start a record there; the old folder's record joins the first, then the
// second. One record holds every state, and the others are superseded, keyed nowhere, each
// naming that one (the old record was first merged into the local half).
TEST(FileMoveAnalysisCacheTest, HalvesMetInTwoRecordsLeaveOneStandingForTheFile) {
  Cache cache;
  const FilePtr localHalf = Make({kNo, L"L1@Q", kNo, kNo});
  const FilePtr remoteHalf = Make({kNo, kNo, kNo, L"R1@Q"});
  EXPECT_EQ(localHalf, cache.AnalyzePotentialMove(localHalf, false, false));
  EXPECT_EQ(remoteHalf, cache.AnalyzePotentialMove(remoteHalf, false, false));
  const FilePtr old = Make({L"L1@P", kNo, L"R1@P", kNo});
  const FilePtr returned = cache.AnalyzePotentialMove(old, false, false);
  EXPECT_EQ(remoteHalf, returned);
  EXPECT_EQ(Text(Rec{L"L1@P", L"L1@Q", L"R1@P", L"R1@Q"}), Text(returned));
  EXPECT_EQ(returned, cache.GetSurvivor(cache.LocalFileMap.at(L"L1")));
  EXPECT_EQ(returned, cache.GetSurvivor(cache.RemoteFileMap.at(L"R1")));
  std::vector<FilePtr> merged{localHalf, old};
  std::sort(merged.begin(), merged.end());
  EXPECT_EQ(merged, Superseded(cache));
  for (const FilePtr& record : merged) {
    EXPECT_EQ(returned, cache.GetSurvivor(record));
  }
  EXPECT_EQ(remoteHalf, cache.GetSurvivor(remoteHalf));
}

// Below a folder moved on both sides, each record joins the one keyed by its server ID into
// the one keyed by its local ID, so the records first keyed are merged one into the next: every
// key, and every merged record, must lead to the last of them however long the chain.
TEST(FileMoveAnalysisCacheTest, ChainsOfMergedRecordsEndAtTheLastRecordThatTookThemIn) {
  Cache cache;
  const auto state = [](const wchar_t* prefix, int k) {
    return std::wstring(prefix) + std::to_wstring(k) + L"@P";
  };
  const int kLength = 6;
  std::vector<FilePtr> first{Make({L"La@P", L"La@P", L"R0@P", L"R0@P"})};
  cache.AnalyzePotentialMove(first.back(), false, true);
  for (int k = 1; k <= kLength; ++k) {
    const std::wstring local = state(L"L", k), remote = state(L"Rb", k);
    first.push_back(Make({local.c_str(), local.c_str(), remote.c_str(), remote.c_str()}));
    cache.AnalyzePotentialMove(first.back(), true, false);
  }
  for (int k = 1; k <= kLength; ++k) {
    const std::wstring local = state(L"L", k);
    const FilePtr joiner = Make({local.c_str(), local.c_str(), L"R0@P", L"R0@P"});
    EXPECT_EQ(first[k], cache.AnalyzePotentialMove(joiner, true, true)) << k;
  }
  const FilePtr last = first[kLength];
  EXPECT_EQ(last, cache.GetSurvivor(cache.RemoteFileMap.at(L"R0")));
  for (int k = 0; k <= kLength; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(last, cache.GetSurvivor(first[k]));
    if (k > 0) {
      EXPECT_EQ(first[k], cache.LocalFileMap.at(L"L" + std::to_wstring(k)));
    }
  }
  EXPECT_EQ(Text(Rec{L"L6@P", L"L6@P", L"R0@P", L"R0@P"}), Text(last));
}

TEST(FileMoveAnalysisCacheTest, AnIDIsTheCurrentStatesElseTheLastStates) {
  EXPECT_EQ(L"C", Cache::GetFileID(Make({L"L@P", L"C@P", kNo, kNo})->Local));
  EXPECT_EQ(L"L", Cache::GetFileID(Make({L"L@P", kNo, kNo, kNo})->Local));
  ZEVTest::LogLines log;
  try {
    Cache::GetFileID(ZEV::FileCheckpoint());
    ADD_FAILURE() << "no ID, no exception";
  } catch (const ZEV::ApplicationException& e) {
    EXPECT_EQ(typeid(ZEV::ApplicationException), typeid(e));
    EXPECT_STREQ("", e.what());
  }
  EXPECT_EQ(1u, log.Containing(kNoID).size());
}

}  // namespace
