#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace ZEV {

class SynchronizedFolder;

// The folders whose last analysis found nothing to do in them, each with the
// record journal's count from just before its rows were read
// (FolderChangeJournal). While none of its rows, nor the row of a folder
// above it, has changed since, the analysis would find nothing again, and
// the pass leaves its files unread.
//
// What a pass learns counts only when the pass ends without failure; a pass
// that fails or never ends forgets everything, as does a full analysis,
// asked for or due after an interval (which bounds how long a change the
// journal cannot see, made by another process, stays unnoticed).
//
// Thread contract: none; the pass's thread alone uses it.
class QuietFolders {
 public:
  using Clock = std::chrono::steady_clock;

  // At the start of each pass; a full analysis is due `interval` after the
  // last. Answers whether this one is full.
  bool BeginPass(bool full, Clock::time_point now, Clock::duration interval);
  // At the end of the pass that began last.
  void EndPass(bool succeeded);

  // Whether the folder's files may be left unread: it was quiet after a read
  // at or after every change to its rows and to the rows of the folders
  // above it (`pathChanged`). Then it stays quiet for this pass too.
  bool IsQuiet(const SynchronizedFolder& folder, std::uint64_t pathChanged);
  // The folder's files were read at `readAt` and nothing was to be done.
  void MarkQuiet(const SynchronizedFolder& folder, std::uint64_t readAt);

  // What the last pass learned, for a later process: the folders still quiet
  // as far as this process can tell without their place in the tree (no
  // folder's own row changed since they were read), and the time of the last
  // full analysis. False when nothing can be handed on.
  bool Save(std::string& payload, std::chrono::system_clock::time_point& lastFull) const;
  // Takes what Save wrote in an earlier process, whose record databases are
  // as they were then, before the first pass of this one. Refused when the
  // full analysis it rests on is due (`interval`) or the payload is damaged.
  bool Adopt(const std::string& payload, std::chrono::system_clock::time_point lastFull,
             Clock::time_point now, Clock::duration interval);

  // The latest change noted to the rows of the folder's four states.
  static std::uint64_t LastRowChange(const SynchronizedFolder& folder);

 private:
  // The folder's four state IDs, or empty when one is missing (a folder new or
  // gone on a side is always analysed).
  static std::wstring KeyOf(const SynchronizedFolder& folder);
  // Whether no change to the rows of the key's four states, nor to any
  // folder's own row, was noted after readAt.
  static bool UnchangedSince(const std::wstring& key, std::uint64_t readAt);

  Clock::time_point mLastFull;
  bool mPassOpen = false;
  bool mLastFailed = false;
  bool mEverFull = false;
  std::unordered_map<std::wstring, std::uint64_t> mQuiet;
  std::unordered_map<std::wstring, std::uint64_t> mQuietThisPass;
};

}  // namespace ZEV
