/*
 * Remembers from pass to pass which folders need no file analysis, by comparing
 * FolderChangeJournal's change counts with the count held for each folder. IsQuiet answers from
 * mQuiet, while it and MarkQuiet gather the entries for the next pass in mQuietThisPass; EndPass
 * swaps these in on success. Save and Adopt carry the keys and the time of the last full analysis
 * to a later process.
 */
#include "filesync/QuietFolders.h"

#include <algorithm>
#include <vector>

#include "localdb/FolderChangeJournal.h"
#include "localdb/PassMemoryFile.h"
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
    // With mQuiet empty, IsQuiet answers false for every folder, which is what makes the pass
    // full. The interval counts from the start of this pass; should it fail, mLastFailed makes the
    // next one full regardless.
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
    // Swapping rather than merging drops each folder that neither IsQuiet nor MarkQuiet confirmed
    // in this pass.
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
  // A change at the held count itself is covered: with 40 held, a pathChanged of 40 passes and 41
  // does not.
  if (found == mQuiet.end() || pathChanged > found->second) {
    return false;
  }
  const FolderChangeJournal& journal = FolderChangeJournal::Instance();
  const FolderInformation* states[4];
  StatesOf(folder, states);
  // The states need no null check here, as KeyOf gives a non-empty key only when all four exist.
  for (const FolderInformation* state : states) {
    if (journal.LastContentChange(state->GetFolderID()) > found->second) {
      return false;
    }
  }
  // Keeps the old count, because the files were not read again in this pass.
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

bool QuietFolders::UnchangedSince(const std::wstring& key, std::uint64_t readAt) {
  const FolderChangeJournal& journal = FolderChangeJournal::Instance();
  // The key doesn't tell which folders lie above, so a later change to any folder's own row rules
  // it out.
  if (journal.LastRowChangeOfAny() > readAt) {
    return false;
  }
  size_t start = 0;
  // KeyOf ends every ID with a newline, the last one too, so "a\nb\nc\nd\n" yields four IDs and
  // the search from position 8 then ends the loop.
  for (size_t end = key.find(L'\n'); end != std::wstring::npos; end = key.find(L'\n', start)) {
    if (journal.LastContentChange(key.substr(start, end - start)) > readAt) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

bool QuietFolders::Save(std::string& payload,
                        std::chrono::system_clock::time_point& lastFull) const {
  if (mPassOpen || mLastFailed || !mEverFull) {
    return false;
  }
  // Collected first because the number of keys is written ahead of them; the pointers stay valid
  // while mQuiet is unchanged.
  std::vector<const std::wstring*> keys;
  for (const auto& [key, readAt] : mQuiet) {
    if (UnchangedSince(key, readAt)) {
      keys.push_back(&key);
    }
  }
  PassMemoryFile::Writer writer;
  writer.Number(keys.size());
  for (const std::wstring* key : keys) {
    writer.Text(*key);
  }
  payload = writer.Bytes();
  lastFull = PassMemoryFile::ToWallClock(mLastFull);
  return true;
}

bool QuietFolders::Adopt(const std::string& payload,
                         std::chrono::system_clock::time_point lastFull, Clock::time_point now,
                         Clock::duration interval) {
  Clock::time_point steadyLastFull;
  if (mEverFull || !PassMemoryFile::ToSteadyClock(lastFull, interval, now, steadyLastFull)) {
    return false;
  }
  // The databases are as the saving process left them: each folder is as
  // quiet as when it was read, as of every change noted so far.
  const std::uint64_t readAt = FolderChangeJournal::Instance().Now();
  PassMemoryFile::Reader reader(payload);
  std::uint64_t count = 0;
  if (!reader.Number(count)) {
    return false;
  }
  // Filled apart from mQuiet, so that a payload refused halfway leaves the members as they were.
  std::unordered_map<std::wstring, std::uint64_t> quiet;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::wstring key;
    if (!reader.Text(key)) {
      return false;
    }
    quiet[key] = readAt;
  }
  if (!reader.AtEnd()) {
    return false;
  }
  mQuiet = std::move(quiet);
  mEverFull = true;
  // The interval goes on from the earlier process's full analysis instead of starting anew.
  mLastFull = steadyLastFull;
  mPassOpen = false;
  mLastFailed = false;
  return true;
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
