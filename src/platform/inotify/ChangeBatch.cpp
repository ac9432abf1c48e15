/*
 * Merges changes into one report with a single deadline. Add opens the batch and widens the common
 * folder, Due and the poll timeout follow the deadline, and Take empties the batch for the next
 * change.
 */
#include "platform/inotify/ChangeBatch.h"

#include <algorithm>

namespace FW {

ChangeBatch::ChangeBatch(std::chrono::milliseconds latency) : mLatency(latency) {}

void ChangeBatch::Add(const std::string& directory, Clock::time_point now) {
  if (!mLost) {
    mFolders.insert(directory);
    if (mFolders.size() > kMaxFolders) {
      mLost = true;
      mFolders.clear();
    }
  }
  if (!mPending) {
    mPending = true;
    mDeadline = now + mLatency;
    mFolder = directory;
    return;
  }
  // Widened even once the folder set is given up, so Take still covers every change.
  mFolder = CommonFolder(mFolder, directory);
}

void ChangeBatch::AddLost(const std::string& root, Clock::time_point now) {
  Add(root, now);
  mLost = true;
  mFolders.clear();
}

bool ChangeBatch::Due(Clock::time_point now) const { return mPending && now >= mDeadline; }

int ChangeBatch::PollTimeoutMs(Clock::time_point now) const {
  if (!mPending) {
    return -1;
  }
  if (now >= mDeadline) {
    return 0;
  }
  const auto remaining = std::chrono::duration_cast<std::chrono::microseconds>(mDeadline - now);
  // With 1200 microseconds left, (1200 + 999) / 1000 gives 2 ms.
  return static_cast<int>((remaining.count() + 999) / 1000);
}

std::string ChangeBatch::Take() {
  mPending = false;
  mLost = false;
  mFolders.clear();
  std::string folder;
  folder.swap(mFolder);
  return folder;
}

std::string ChangeBatch::CommonFolder(const std::string& a, const std::string& b) {
  const size_t shorter = std::min(a.size(), b.size());
  size_t same = 0;
  while (same < shorter && a[same] == b[same]) {
    ++same;
  }
  // The match must end at a slash: /a/b does not hold /a/bc.
  if (same == a.size() && (same == b.size() || b[same] == '/')) {
    return a;
  }
  if (same == b.size() && a[same] == '/') {
    return b;
  }
  // /a/bc and /a/bd share 4 characters; the last slash among them is at index 2, which gives /a.
  const size_t slash = a.rfind('/', same == 0 ? 0 : same - 1);
  if (slash == std::string::npos) {
    return std::string();
  }
  return slash == 0 ? std::string("/") : a.substr(0, slash);
}

}  // namespace FW
