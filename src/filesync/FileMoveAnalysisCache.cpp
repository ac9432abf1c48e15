// Joins the two halves of a file that moved between folders, and the records
// of files below a moved folder, across one analysis walk.

#include <exception>
#include <map>
#include <string>

#include "filesync/FileRecordMerge.h"
#include "filesync/FileSynchronizationDelegate.h"
#include "foundation/Exceptions.h"
#include "foundation/Log.h"

namespace ZEV {

namespace {

typedef FileSynchronizationDelegate::FilePtr FilePtr;
typedef std::map<std::wstring, FilePtr> FileMap;

const wchar_t* const kSignature =
    L"virtual boost::shared_ptr<SynchronizedFile> "
    L"ZEV::FileSynchronizationDelegate::FileMoveAnalysisCache::AnalyzePotentialMove("
    L"boost::shared_ptr<SynchronizedFile>, bool, bool)";

bool IsOneSided(const FileCheckpoint& checkpoint) {
  return checkpoint.IsNew() || checkpoint.IsDeleted();
}

// The first record offered under an ID keeps the key; every later one is
// merged into the record that stands for the key's record by then, and is
// superseded by it.
FilePtr Offer(FileSynchronizationDelegate::FileMoveAnalysisCache& cache, FileMap& map,
              const FileCheckpoint& side, const FilePtr& result) {
  const std::wstring id = FileSynchronizationDelegate::FileMoveAnalysisCache::GetFileID(side);
  const FileMap::iterator found = map.lower_bound(id);
  if (found == map.end() || found->first != id) {
    map.emplace_hint(found, id, result);
    return result;
  }
  const FilePtr survivor = MergeFiles(cache.GetSurvivor(found->second), result);
  if (survivor != result) {
    cache.Superseded[result] = survivor;
  }
  return survivor;
}

// Runs one step; a failure is logged with the step's text and the record as
// it stands, and the walk goes on with the record unchanged by the step.
template <class Step>
void Guarded(const wchar_t* stepText, const FilePtr& result, Step step) {
  try {
    step();
  } catch (const ApplicationException& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"Exception in " << kSignature << L": " << e << L". " << stepText << result);
  } catch (const std::exception& e) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"Exception in " << kSignature << L": " << e << L". " << stepText << result);
  } catch (...) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
                 L"Exception of unknown type in " << kSignature << stepText << result);
  }
}

}  // namespace

std::wstring FileSynchronizationDelegate::FileMoveAnalysisCache::GetFileID(
    const FileCheckpoint& checkpoint) {
  if (const FileInformation* current = checkpoint.GetCurrentFile()) {
    return current->GetFileID();
  }
  if (const FileInformation* last = checkpoint.GetLastFile()) {
    return last->GetFileID();
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kSyncEngine,
               L"The file doesn't have an ID error while analyzing file moves.");
  throw ApplicationException();
}

FileSynchronizationDelegate::FilePtr
FileSynchronizationDelegate::FileMoveAnalysisCache::GetSurvivor(const FilePtr& file) {
  FilePtr survivor = file;
  for (auto next = Superseded.find(survivor); next != Superseded.end();
       next = Superseded.find(survivor)) {
    survivor = next->second;
  }
  // Every record on the chain is pointed at its end, so no chain is walked twice.
  FilePtr step = file;
  for (auto next = Superseded.find(step); next != Superseded.end() && next->second != survivor;
       next = Superseded.find(step)) {
    step = next->second;
    next->second = survivor;
  }
  return survivor;
}

FileSynchronizationDelegate::FilePtr
FileSynchronizationDelegate::FileMoveAnalysisCache::AnalyzePotentialMove(FilePtr file,
                                                                         bool parentMovedLocally,
                                                                         bool parentMovedRemotely) {
  FilePtr result = file;
  Guarded(L"Caught exception analyzing local file moves", result, [&] {
    if (IsOneSided(result->Local)) {
      result = Offer(*this, LocalFileMap, result->Local, result);
    }
  });
  Guarded(L"Caught exception analyzing remote file moves", result, [&] {
    if (IsOneSided(result->Remote)) {
      result = Offer(*this, RemoteFileMap, result->Remote, result);
    }
  });
  // A file below a moved folder reads as unmoved on that side; its records
  // are still joined under its ID, the server side first.
  if (!IsOneSided(result->Local) && !IsOneSided(result->Remote)) {
    if (parentMovedRemotely) {
      Guarded(L"Caught exception analyzing implicit remote file moves", result,
              [&] { result = Offer(*this, RemoteFileMap, result->Remote, result); });
    }
    if (parentMovedLocally) {
      Guarded(L"Caught exception analyzing implicit local file moves", result,
              [&] { result = Offer(*this, LocalFileMap, result->Local, result); });
    }
  }
  return result;
}

}  // namespace ZEV
