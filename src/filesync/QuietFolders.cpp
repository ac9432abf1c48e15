#include "filesync/QuietFolders.h"

#include <algorithm>

#include "localdb/FolderChangeJournal.h"
#include "localmodel/records/SynchronizedFolder.h"

namespace ZEV {

namespace {

void StatesOf(const SynchronizedFolder& folder, const FolderInformation* (&states)[4]) {
  states[0] = folder.LocalCheckpoint.GetCurrentFolder();
  states[1] = folder.LocalCheckpoint.GetLastFolder();
  states[2] = folder.RemoteCheckpoint.GetCurrentFolder();
  states[3] = folder.RemoteCheckpoint.GetLastFolder();
}

}  // namespace

bool QuietFolders::BeginPass(bool full, Clock::time_point now, Clock::duration interval) {
  // A pass that never ended may have written rows without committing what
  // it learned, or learned from rows it then failed to act on.
  if (full || mPassOpen || mLastFailed || !mEverFull || now - mLastFull >= interval) {
    mQuiet.clear();
    mLastFull = now;
    mEverFull = true;
    full = true;
  }
  mQuietThisPass.clear();
  mPassOpen = true;
  mLastFailed = false;
  return full;
}

void QuietFolders::EndPass(bool succeeded) {
  mPassOpen = false;
  mLastFailed = !succeeded;
  if (succeeded) {
    mQuiet.swap(mQuietThisPass);
  } else {
    mQuiet.clear();
  }
  mQuietThisPass.clear();
}

bool QuietFolders::IsQuiet(const SynchronizedFolder& folder, std::uint64_t pathChanged) {
  const std::wstring key = KeyOf(folder);
  if (key.empty()) {
    return false;
  }
  const auto found = mQuiet.find(key);
  if (found == mQuiet.end() || pathChanged > found->second) {
    return false;
  }
  const FolderChangeJournal& journal = FolderChangeJournal::Instance();
  const FolderInformation* states[4];
  StatesOf(folder, states);
  for (const FolderInformation* state : states) {
    if (journal.LastContentChange(state->GetFolderID()) > found->second) {
      return false;
    }
  }
  mQuietThisPass[key] = found->second;
  return true;
}

void QuietFolders::MarkQuiet(const SynchronizedFolder& folder, std::uint64_t readAt) {
  const std::wstring key = KeyOf(folder);
  if (!key.empty()) {
    mQuietThisPass[key] = readAt;
  }
}

std::uint64_t QuietFolders::LastRowChange(const SynchronizedFolder& folder) {
  const FolderChangeJournal& journal = FolderChangeJournal::Instance();
  const FolderInformation* states[4];
  StatesOf(folder, states);
  std::uint64_t last = 0;
  for (const FolderInformation* state : states) {
    if (state != nullptr) {
      last = std::max(last, journal.LastRowChange(state->GetFolderID()));
    }
  }
  return last;
}

std::wstring QuietFolders::KeyOf(const SynchronizedFolder& folder) {
  const FolderInformation* states[4];
  StatesOf(folder, states);
  std::wstring key;
  for (const FolderInformation* state : states) {
    if (state == nullptr || state->GetFolderID().empty()) {
      return std::wstring();
    }
    key += state->GetFolderID();
    key += L'\n';
  }
  return key;
}

}  // namespace ZEV
